// Test doubles of the FBX importer and exporter framework: stand-in readers and writers that
// the built-in format table of the plug-in registry makes in place of the formats' own, and a
// fixture that fills that table before its manager is made (and empties it afterwards).
//
// The stand-in FBX readers read "stub documents": FBX field files whose main section holds
// "Node" fields (one node each, by name), "Take" fields (take names) and a "Scene" field (the
// title of the scene information). The generation (5, 6 or 7) that made a reader is kept, so
// that tests see which one the probe picked. The other stand-ins read and write any file.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fbx/core/KBaseArray.h"
#include "fbx/core/KFbxNew.h"
#include "fbx/core/KFbxPath.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KFbxSystemUnit.h"
#include "fbx/core/KFile.h"
#include "fbx/io/KFbx.h"
#include "fbx/io/KFbxBuiltInFormats.h"
#include "fbx/io/KFbxExporter.h"
#include "fbx/io/KFbxFileHeaderInfo.h"
#include "fbx/io/KFbxImporter.h"
#include "fbx/io/KFbxReader.h"
#include "fbx/io/KFbxStatistics.h"
#include "fbx/io/KFbxWriter.h"
#include "fbx/scene/KFbxAxisSystem.h"
#include "fbx/scene/KFbxDocumentInfo.h"
#include "fbx/scene/KFbxNode.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxTakeInfo.h"
#include "support/FbxFieldFiles.h"
#include "support/FbxTestSupport.h"

namespace QOR::Fbx::Test {

using QOR::Test::FbxForm;
using QOR::Test::WriteFbx;

// What the stand-ins do, set by a test; reset by the fixture.
struct StubBehaviour {
    // A major version a reader reports in place of its file's (0: the file's).
    int reportedMajor = 0;
    // Reader open failure with this code and text (code -2: none).
    int openErrorCode = -2;
    const char* openErrorText = "";
    // Read failure with this code and text.
    bool failRead = false;
    int readErrorCode = KFbxReader::eFileCorrupted;
    // Time each read takes, for the worker tests.
    std::chrono::milliseconds readDelay{0};
    // Writer behaviour: FileCreate fails; Write fails with code; FileClose fails (the file is
    // left short) with "Out of disk space".
    bool failCreate = false;
    bool failWrite = false;
    bool failClose = false;
};

inline StubBehaviour& Stubs() {
    static StubBehaviour behaviour;
    return behaviour;
}

// What the stand-ins saw: counts and the last values.
struct StubLog {
    std::atomic<int> readersMade{0};
    std::atomic<int> writersMade{0};
    std::atomic<int> readOptionsCalls{0};
    std::atomic<int> readsFinished{0};
    std::string lastOpened;
    int lastWriterMode = -1;
    double lastRealSetting = 0.0;
    std::string lastVersionTag;
    int lastFileMode = -1;
};

inline StubLog& Log() {
    static StubLog log;
    return log;
}

class StubReader : public KFbxReader {
public:
    StubReader(KFbxSdkManager* manager, int formatId, int generation)
        : KFbxReader(manager, formatId), generation(generation) {
        ++Log().readersMade;
    }
    ~StubReader() override { FileClose(); }

    void GetVersion(int& major, int& minor, int& revision) override {
        major = Stubs().reportedMajor ? Stubs().reportedMajor : version / 1000;
        minor = version % 1000 / 100;
        revision = version % 100;
    }
    bool FileOpen(const char* fileName) override {
        Log().lastOpened = fileName ? fileName : "";
        if (Stubs().openErrorCode != -2) {
            mError.SetCodeAndMessage(Stubs().openErrorCode, Stubs().openErrorText);
            return false;
        }
        if (generation == 0) {
            open = KFbxPath::FileExists(fileName);
            if (!open) mError.SetCode(eFileNotOpened);
            return open;
        }
        KFbxFileHeaderInfo header;
        fbx.SetFbx7Mode(true);
        open = fbx.ProjectOpen(fileName, this, false, true, &header);
        if (!open) {
            mError.SetCodeAndMessage(eFileCorrupted, fbx.GetLastErrorString());
            return false;
        }
        version = fbx.GetSectionVersion(0);
        if (header.mDefaultRenderResolution.mIsOK) {
            const KFbxCameraResolution& resolution = header.mDefaultRenderResolution;
            SetCameraResolution(resolution.mCameraName.GetBuffer(),
                                resolution.mResolutionMode.GetBuffer(), resolution.mResolutionW,
                                resolution.mResolutionH);
        }
        return true;
    }
    bool FileClose() override {
        if (generation != 0 && open) fbx.ProjectClose();
        open = false;
        return KFbxReader::FileClose();
    }
    bool IsFileOpen() override { return open; }
    bool GetReadOptions(bool) override {
        ++Log().readOptionsCalls;
        if (generation == 0 || !open) return generation == 0;
        takes.clear();
        for (int i = 0; i < fbx.FieldGetInstanceCount("Take"); ++i) {
            fbx.FieldReadBeginAt("Take", i);
            takes.emplace_back();
            takes.back().mName = fbx.FieldReadString();
            fbx.FieldReadEnd();
        }
        takeList.Clear();
        for (KFbxTakeInfo& take : takes) takeList.Add(&take);
        return true;
    }
    bool Read(KFbxDocument* document) override {
        std::this_thread::sleep_for(Stubs().readDelay);
        auto* scene = KFbxCast<KFbxScene>(document);
        mMessage = "read by the stand-in";
        if (!scene || Stubs().failRead) {
            mError.SetCode(scene ? Stubs().readErrorCode : eInvalidDocumentHandle);
            ++Log().readsFinished;
            return false;
        }
        if (generation == 0) {
            scene->GetRootNode()->AddChild(KFbxNode::Create(mManager, "stub"));
        } else {
            for (int i = 0; i < fbx.FieldGetInstanceCount("Node"); ++i) {
                fbx.FieldReadBeginAt("Node", i);
                scene->GetRootNode()->AddChild(KFbxNode::Create(mManager, fbx.FieldReadString()));
                fbx.FieldReadEnd();
            }
        }
        ++Log().readsFinished;
        return true;
    }
    bool GetAxisInfo(KFbxAxisSystem* axisSystem, KFbxSystemUnit* systemUnit) override {
        *axisSystem = KFbxAxisSystem(3, 1, 1);
        *systemUnit = KFbxSystemUnit(2.54);
        return true;
    }
    bool GetStatistics(KFbxStatistics* statistics) override {
        KFbxStatisticsFbx mine;
        mine.AddItem("Model", open && generation ? fbx.FieldGetInstanceCount("Node") : 0);
        mine.AddItem("Take", open && generation ? fbx.FieldGetInstanceCount("Take") : 0);
        statistics->Assign(mine);
        return true;
    }
    KFbxDocumentInfo* GetSceneInfo() override {
        if (!open || !generation || !fbx.FieldReadBeginAt("Scene", 0)) return nullptr;
        if (!info) info = KFbxDocumentInfo::Create(mManager, "info");
        info->mTitle = fbx.FieldReadString();
        fbx.FieldReadEnd();
        return info;
    }
    KBaseArray<KFbxTakeInfo*>* GetTakeInfo() override { return &takeList; }

    int generation;
    int version = 0;
    bool open = false;
    KFbx fbx;
    std::vector<KFbxTakeInfo> takes;
    KBaseArray<KFbxTakeInfo*> takeList;
    KFbxDocumentInfo* info = nullptr;
};

class StubWriter : public KFbxWriter {
public:
    StubWriter(KFbxSdkManager* manager, int formatId, int fileMode)
        : KFbxWriter(manager, formatId), fileMode(fileMode) {
        ++Log().writersMade;
        Log().lastFileMode = fileMode;
    }
    ~StubWriter() override {
        if (file.IsOpen()) file.Close();
    }
    bool FileCreate(const char* fileName) override {
        if (Stubs().failCreate || !file.Open(fileName, "wb")) {
            mError.SetCode(eFileNotCreated);
            return false;
        }
        return true;
    }
    bool FileClose() override {
        if (Stubs().failClose) {
            mError.SetCode(eOutOfDiskSpace);
            file.Close();
            return false;
        }
        return file.Close();
    }
    bool IsFileOpen() override { return file.IsOpen(); }
    void GetWriteOptions() override {}
    bool Write(KFbxDocument* document) override {
        Log().lastWriterMode = GetMode();
        Log().lastRealSetting = GetRealSetting();
        Log().lastVersionTag = GetFileExportVersion().GetBuffer();
        mMessage = "written by the stand-in";
        if (Stubs().failWrite) {
            mError.SetCode(eUnsupportedDocumentType);
            return false;
        }
        const auto* scene = KFbxCast<KFbxScene>(document);
        for (int i = 0; scene && i < scene->GetRootNode()->GetChildCount(); ++i)
            file.Printf("%s\n", scene->GetRootNode()->GetChild(i)->GetName());
        return true;
    }
    bool PreprocessScene(KFbxScene*) override { return true; }
    bool PostprocessScene(KFbxScene*) override { return true; }

    int fileMode;
    KFile file;
};

template <int Generation>
KFbxReader* NewStubReader(KFbxSdkManager* manager, KFbxImporter*, int formatId) {
    return KFbxNew<StubReader>(manager, formatId, Generation);
}

inline KFbxWriter* NewStubWriter(KFbxSdkManager* manager, KFbxExporter*, int fileMode,
                                 int formatId) {
    return KFbxNew<StubWriter>(manager, formatId, fileMode);
}

// Every built-in format made by a stand-in: the FBX generations 5, 6 and 7 by stub-document
// readers, the others (generation 0) by readers of any file.
inline KFbxBuiltInFormats AllStubFormats() {
    KFbxBuiltInFormats formats;
    formats.mFbx5Reader = &NewStubReader<5>;
    formats.mFbx6Reader = &NewStubReader<6>;
    formats.mFbx7Reader = &NewStubReader<7>;
    formats.mDxfReader = formats.mObjReader = formats.m3dsReader = formats.mColladaReader =
        &NewStubReader<0>;
    formats.mFbx7Writer = formats.mFbx6Writer = formats.mDxfWriter = formats.m3dsWriter =
        formats.mObjWriter = formats.mColladaWriter = &NewStubWriter;
    return formats;
}

// A manager whose registry lists the given built-in formats (all stand-ins by default).
class FbxIOTest : public FbxTest {
protected:
    explicit FbxIOTest(const KFbxBuiltInFormats& formats = AllStubFormats()) {
        saved = KFbxGetBuiltInFormats();
        KFbxGetBuiltInFormats() = formats;
        Stubs() = StubBehaviour();
        Log().readersMade = Log().writersMade = Log().readOptionsCalls = Log().readsFinished = 0;
    }
    ~FbxIOTest() override { KFbxGetBuiltInFormats() = saved; }

    // A stub document in FBX 7 mode: nodes, takes and the scene title, in the given form and
    // version.
    static bool WriteStubDocument(const std::string& path, const std::vector<std::string>& nodes,
                                  const std::vector<std::string>& takes = {},
                                  const char* title = nullptr, int version = 7100,
                                  FbxForm form = FbxForm::Binary) {
        // The field file names what it creates ".fbx": another name is given afterwards.
        const bool fbxName = KFbxPath::GetExtension(path.c_str()).CompareNoCase("fbx") == 0;
        const std::string written = fbxName ? path : path + ".fbx";
        const bool made = WriteFbx(
            written, form,
            [&](KFbx& fbx) {
                for (const std::string& node : nodes) {
                    fbx.FieldWriteBegin("Node");
                    fbx.FieldWriteString(node.c_str());
                    fbx.FieldWriteEnd();
                }
                for (const std::string& take : takes) {
                    fbx.FieldWriteBegin("Take");
                    fbx.FieldWriteString(take.c_str());
                    fbx.FieldWriteEnd();
                }
                if (title) {
                    fbx.FieldWriteBegin("Scene");
                    fbx.FieldWriteString(title);
                    fbx.FieldWriteEnd();
                }
            },
            version);
        return made && (fbxName || std::rename(written.c_str(), path.c_str()) == 0);
    }

    // The names of the root node's children.
    static std::vector<std::string> NodeNames(const KFbxScene* scene) {
        std::vector<std::string> names;
        for (int i = 0; i < scene->GetRootNode()->GetChildCount(); ++i)
            names.emplace_back(scene->GetRootNode()->GetChild(i)->GetName());
        return names;
    }

    KFbxBuiltInFormats saved;
};

}  // namespace QOR::Fbx::Test
