// Test support for the FBX toolkit: a fixture that holds an SDK manager, a toolkit class with
// properties of its own (TestWidget: the first object of the class writes the class defaults),
// an object that records the property and connection events it is asked about and can refuse
// them (TestGuard), and a listener that keeps the formatted log messages of the manager's
// message emitter.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KFbxLogMsg.h"
#include "fbx/core/KFbxMessageEmitter.h"
#include "fbx/core/KFbxObject.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KFbxValueCode.h"

namespace QOR::Fbx::Test {

// A class with three properties: "Weight" (Number, 100, animatable), "Title" (KString
// "untitled") and "Mode" (Enum with the items "Off", "On", "Auto", 2).
class TestWidget : public KFbxObject {
public:
    static inline KFbxClassId ClassId;
    KFbxClassId GetClassId() const override { return ClassId; }
    TestWidget(KFbxSdkManager* manager, const char* name) : KFbxObject(manager, name) {}

    bool CreateProperties(bool forceSet) override {
        RootProperty.BeginCreateOrFind();
        bool found = false;
        Weight = KFbxProperty::Create(this, DTNumber, "Weight", "", true, &found);
        if (forceSet || !found) {
            const double weight = 100.0;
            Weight.Set(&weight, eFbxNumber, false);
            Weight.ModifyFlag(PropertyFlag::Animatable, true);
        }
        Title = KFbxProperty::Create(this, DTString, "Title", "", true, &found);
        if (forceSet || !found) {
            const KString title("untitled");
            Title.Set(&title, eFbxKString, false);
        }
        Mode = KFbxProperty::Create(this, DTEnum, "Mode", "Mode of operation", true, &found);
        if (forceSet || !found) {
            for (const char* item : {"Off", "On", "Auto"}) Mode.AddEnumValue(item);
            const int mode = 2;
            Mode.Set(&mode, eFbxEnum, false);
        }
        RootProperty.EndCreateOrFind();
        return true;
    }

    static TestWidget* Create(KFbxSdkManager* manager, const char* name) {
        return static_cast<TestWidget*>(manager->CreateObject(ClassId, name));
    }

    KFbxProperty Weight;
    KFbxProperty Title;
    KFbxProperty Mode;
};

// Records what it is asked and told; refuses reads, writes or connection requests when asked
// to.
class TestGuard : public KFbxObject {
public:
    static inline KFbxClassId ClassId;
    KFbxClassId GetClassId() const override { return ClassId; }
    TestGuard(KFbxSdkManager* manager, const char* name) : KFbxObject(manager, name) {}

    bool OnPropertyEvent(int kind, const KFbxProperty& property) override {
        propertyEvents.push_back(kind);
        if (kind == eBeforeRead && refuseReads) return false;
        if (kind == eBeforeWrite && refuseWrites) return false;
        return KFbxObject::OnPropertyEvent(kind, property);
    }
    bool OnConnectionEvent(const ConnectionEvent& event) override {
        connectionEvents.push_back(event.mKind);
        if (event.mKind == ConnectionEvent::eRequestConnect && refuseConnect) return false;
        if (event.mKind == ConnectionEvent::eRequestDisconnect && refuseDisconnect) return false;
        return KFbxObject::OnConnectionEvent(event);
    }
    static TestGuard* Create(KFbxSdkManager* manager, const char* name) {
        return static_cast<TestGuard*>(manager->CreateObject(ClassId, name));
    }

    std::vector<int> propertyEvents;
    std::vector<int> connectionEvents;
    bool refuseReads = false;
    bool refuseWrites = false;
    bool refuseConnect = false;
    bool refuseDisconnect = false;
};

// Keeps "CHANNEL: text" for each message of an emitter.
class LogListener : public KFbxMessageListener {
public:
    void MessageReceived(KFbxMessage* message) override {
        auto* log = dynamic_cast<KFbxLogMsg*>(message);
        if (!log) {
            lines.emplace_back("(not a log message)");
            return;
        }
        char text[1024];
        log->Format(text, sizeof text, nullptr);
        lines.push_back(std::string(log->GetChannel().GetBuffer()) + ": " + text);
    }
    std::vector<std::string> lines;
};

// A manager with the test classes registered and a log listener on its emitter.
class FbxTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager = KFbxSdkManager::Create();
        ASSERT_NE(manager, nullptr);
        TestWidget::ClassId =
            manager->RegisterClass("TestWidget", KFbxObject::ClassId, &KFbxCreate<TestWidget>);
        TestGuard::ClassId =
            manager->RegisterClass("TestGuard", KFbxObject::ClassId, &KFbxCreate<TestGuard>);
        manager->GetMessageEmitter()->AddListener(&log);
    }
    void TearDown() override {
        if (manager) manager->Destroy();
        manager = nullptr;
    }

    KFbxSdkManager* manager = nullptr;
    LogListener log;
};

}  // namespace QOR::Fbx::Test
