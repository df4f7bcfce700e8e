// Test support for the renderer's draw pipeline: a recording renderer with a Full profile,
// its resources loaded (the auxiliary effects given small programs so that their use shows),
// fresh program catalogs, core effects over program texts named by a label, and traces of
// the recording filtered by line prefixes, with program enables shown by label
// ("VP opaque", "PP opaque").
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "graphics/PixelShader.h"
#include "graphics/VertexShader.h"
#include "scene/Geometry.h"
#include "shading/CoreEffect.h"
#include "shading/ShadingAtom.h"
#include "support/EffectTestSupport.h"
#include "support/LogCapture.h"
#include "support/RecordingRenderer.h"
#include "support/SceneTestSupport.h"

namespace QOR::Test {

inline std::string VertexText(const std::string& label) {
    return "!!ARBvp1.0\n#" + label + "\nEND\n";
}
inline std::string PixelText(const std::string& label) {
    return "!!ARBfp1.0\n#" + label + "\nEND\n";
}

// Gives a core effect's pass 0 the programs of a label.
inline void GivePrograms(CoreEffect& effect, const std::string& label) {
    effect.SetVShader(0, new VertexShader(VertexText(label)));
    effect.SetPShader(0, new PixelShader(PixelText(label)));
}

// A compiled-looking core effect of the geometry (named, so that drawing does not compile it
// again) with the programs of the label and one plain atom, in front of the geometry's
// effects.
inline CoreEffect* MakeCore(Geometry& geometry, const std::string& label) {
    ObjectPointer<CoreEffect> core = new CoreEffect("Core_" + label, &geometry);
    GivePrograms(*core, label);
    core->Atoms.emplace_back(new ShadingAtom("plain"));
    core->Configured = true;
    geometry.AttachEffect(core);
    return core;
}

class PipelineFixture : public testing::Test {
protected:
    PipelineFixture() { EnsureSceneInitialized(); }

    void SetUp() override {
        renderer.FillProfile(AT_FULL);
        renderer.Activate();
        renderer.EnsureResources();
        for (const char* name : {"AuxEmpty", "AuxChecker", "AuxZOnly"}) {
            if (CoreEffect* effect = renderer.FindAuxiliaryEffect(name))
                GivePrograms(*effect, name);
        }
        renderer.Clear();
    }

    // The lines that start with one of the prefixes, program enables by label.
    std::vector<std::string> Trace(std::initializer_list<std::string> prefixes) const {
        std::vector<std::string> lines;
        for (const std::string& line : renderer.Log) {
            bool wanted = false;
            for (const std::string& prefix : prefixes) wanted |= line.rfind(prefix, 0) == 0;
            if (!wanted) continue;
            lines.push_back(Labelled(line));
        }
        return lines;
    }

    std::string Labelled(const std::string& line) const {
        for (const auto& [name, tag] :
             {std::pair<std::string, std::string>{"OnEnableVertexProgram ", "VP "},
              {"OnEnablePixelProgram ", "PP "}}) {
            if (line.rfind(name, 0) != 0) continue;
            const auto found = renderer.ProgramTexts.find(std::stoul(line.substr(name.size())));
            if (found == renderer.ProgramTexts.end()) return line;
            const std::string& text = found->second;
            const size_t start = text.find('#') + 1;
            return tag + text.substr(start, text.find('\n', start) - start);
        }
        return line;
    }

    LogCapture log;
    ProgramCatalogScope catalogs;
    RecordingRenderer renderer;
};

}  // namespace QOR::Test
