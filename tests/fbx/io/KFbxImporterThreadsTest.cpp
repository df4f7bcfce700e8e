// Imports and exports on the worker thread: the same document as a blocking import, and
// every way of stopping (reset, destruction, a second import) waits for the worker. These
// tests also run in the ThreadSanitizer build.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/FbxIODoubles.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using QOR::Test::TempDir;
using Test::FbxIOTest;
using Test::Log;
using Test::Stubs;
using namespace std::chrono_literals;

class KFbxImporterThreadsTest : public FbxIOTest {
protected:
    void SetUp() override {
        FbxIOTest::SetUp();
        path = dir / "scene.fbx";
        ASSERT_TRUE(WriteStubDocument(path, {"Cube", "Sphere", "Cone"}, {"Take"}, "title"));
        importer = KFbxImporter::Create(manager, "");
        ASSERT_TRUE(importer->Initialize(path.c_str()));
    }
    // Polls as a caller would until the worker is done.
    static void WaitUntilDone(const KFbxImporter& importer) {
        while (importer.IsRunning()) std::this_thread::sleep_for(1ms);
    }

    TempDir dir;
    std::string path;
    KFbxImporter* importer = nullptr;
};

TEST_F(KFbxImporterThreadsTest, BlockingAndNonBlockingImportsGiveTheSameDocument) {
    KFbxScene* blocking = KFbxScene::Create(manager, "blocking");
    ASSERT_TRUE(importer->Import(blocking));
    KFbxScene* threaded = KFbxScene::Create(manager, "threaded");
    ASSERT_TRUE(importer->Import(threaded, true));
    WaitUntilDone(*importer);
    EXPECT_TRUE(importer->GetThreadedResult());
    EXPECT_EQ(NodeNames(threaded), NodeNames(blocking));
    EXPECT_EQ(NodeNames(threaded), (std::vector<std::string>{"Cube", "Sphere", "Cone"}));
    EXPECT_STREQ(threaded->GetDocumentInfo()->mTitle.GetBuffer(), "title");
    EXPECT_STREQ(importer->GetMessage().GetBuffer(), "read by the stand-in");

    // A failed read on the worker reports through the threaded result.
    Stubs().failRead = true;
    KFbxScene* failed = KFbxScene::Create(manager, "failed");
    ASSERT_TRUE(importer->Import(failed, true));
    WaitUntilDone(*importer);
    EXPECT_FALSE(importer->GetThreadedResult());
    EXPECT_EQ(importer->GetLastErrorID(), 0);
}

TEST_F(KFbxImporterThreadsTest, ResetAndDestructionWaitForTheWorker) {
    Stubs().readDelay = 30ms;
    KFbxScene* a = KFbxScene::Create(manager, "a");
    KFbxScene* b = KFbxScene::Create(manager, "b");
    ASSERT_TRUE(importer->Import(a, true));
    importer->Reset();
    EXPECT_EQ(Log().readsFinished, 1) << "Reset returned before the read ended";
    EXPECT_FALSE(importer->IsRunning());
    EXPECT_EQ(importer->GetReader(), nullptr);

    ASSERT_TRUE(importer->Initialize(path.c_str()));
    ASSERT_TRUE(importer->Import(b, true));
    importer->Destroy();
    importer = nullptr;
    EXPECT_EQ(Log().readsFinished, 2) << "destruction did not wait for the read";
}

TEST_F(KFbxImporterThreadsTest, ASecondImportWaitsForTheFirst) {
    // The manager serves one thread at a time: every scene is made before the worker starts.
    Stubs().readDelay = 50ms;
    KFbxScene* first = KFbxScene::Create(manager, "first");
    KFbxScene* second = KFbxScene::Create(manager, "second");
    KFbxScene* third = KFbxScene::Create(manager, "third");
    KFbxScene* fourth = KFbxScene::Create(manager, "fourth");
    ASSERT_TRUE(importer->Import(first, true));
    ASSERT_TRUE(importer->Import(second, true));
    EXPECT_EQ(Log().readsFinished, 1) << "the second import started while the first ran";
    WaitUntilDone(*importer);
    EXPECT_EQ(NodeNames(first), NodeNames(second));
    // A blocking import waits as well.
    ASSERT_TRUE(importer->Import(third, true));
    ASSERT_TRUE(importer->Import(fourth));
    EXPECT_EQ(Log().readsFinished, 4);
}

TEST_F(KFbxImporterThreadsTest, ExportsRunOnTheWorkerToo) {
    KFbxScene* scene = KFbxScene::Create(manager, "scene");
    ASSERT_TRUE(importer->Import(scene));
    KFbxExporter* exporter = KFbxExporter::Create(manager, "");
    ASSERT_TRUE(exporter->Initialize((dir / "out.obj").c_str()));
    ASSERT_TRUE(exporter->Export(scene, true));
    while (exporter->IsRunning()) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(exporter->GetThreadedResult());
    EXPECT_EQ(Log().writersMade, 1);
    // Destroying the exporter while a second export runs waits for it.
    ASSERT_TRUE(exporter->Export(scene, true));
    exporter->Destroy();
    EXPECT_EQ(Log().writersMade, 2);
    EXPECT_TRUE(KFbxPath::FileExists((dir / "out.obj").c_str()));
}

}  // namespace
}  // namespace QOR::Fbx
