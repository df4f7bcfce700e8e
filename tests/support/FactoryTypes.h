// FactoryTypes: the type names of the classes whose factories the sources of this test
// executable define, listed at build time from those sources (FactoryTypes.inc, written by
// scripts/factory_types.py), and the check that start-up registered each of them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "object/Object.h"
#include "object/RuntimeType.h"
#include "support/RecordBytes.h"

namespace QOR::Test {

inline std::vector<std::string> DefinedFactoryTypes() {
    return {
#define QOR_FACTORY_TYPE(name) name,
#include "FactoryTypes.inc"
#undef QOR_FACTORY_TYPE
    };
}

// Every class that defines a factory is in the factory table under its short type name.
inline void ExpectEveryDefinedFactoryRegistered() {
    EnsureFactories();
    for (const std::string& name : DefinedFactoryTypes()) {
        const RuntimeType type(name.c_str(), nullptr);
        EXPECT_NE(Object::FindFactory(type.GetShortName()), nullptr)
            << name << " defines a factory that start-up does not register";
    }
}

}  // namespace QOR::Test
