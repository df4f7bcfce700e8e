// Drags inside the program and the objects that meet the desktop's drag and drop: drag
// items and their images, the window's drag handling and the hand-over between windows,
// the application's drag files, the data object with its stream and enumerator, and the
// drop target fed with a file drop. Headless: windows over the window system in memory.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ViewTestFixture.h"
#include "graphics/Image.h"
#include "graphics/Texture.h"
#include "object/Stream.h"
#include "platform/DropFormats.h"
#include "scene/Light.h"
#include "scene/Node.h"
#include "support/TempDir.h"
#include "ui/Application.h"
#include "ui/DataObject.h"
#include "ui/DragItem.h"
#include "ui/DropSource.h"
#include "ui/DropTarget.h"
#include "ui/MediaHooks.h"
#include "ui/MemoryStream.h"

namespace QOR {
namespace {

using Test::RecordingWindowSystem;

// ---- Drag items ------------------------------------------------------------------------

TEST(DragItemImage, AnImageIsMadeOnlyOnceAndOnlyWithASize) {
    // The class factories are registered once for the whole process. The lookup tells whether an
    // earlier test has already done it.
    if (!Object::FindFactory("ViewContainer")) Main::Initialize();
    DragItem item(DragItem::KIND_LIST_ITEMS, 3, 4);
    EXPECT_EQ(item.GetColor(), DragItem::DEFAULT_COLOR);
    // A size of zero in either direction is refused, and so is a negative one. None of these
    // attempts may leave an image behind, which the failing ReleaseImage after the loop confirms.
    struct Case {
        int32_t width, height;
    } refused[] = {{0, 16}, {16, 0}, {-1, 5}};
    for (const Case& c : refused) {
        EXPECT_FALSE(item.CreateImage(c.width, c.height, nullptr, false)) << c.width;
    }
    EXPECT_FALSE(item.ReleaseImage()) << "no frame buffer";

    auto* pixels = new unsigned char[8 * 4 * 4]();
    ObjectPointer<Image> image(new Image(Image::IT_RGBA8888, 8, 4, pixels, "drag_test", true));
    ObjectPointer<Texture> texture(new Texture("drag_test", image.Get()));
    // Setting a texture gives the item an image without CreateImage, and its size of 8 by 4 is
    // that of the texture. CreateImage then refuses, because it does not replace an image that is
    // there, and ReleaseImage refuses because no frame buffer belongs to it.
    item.SetTexture(texture.Get());
    int32_t width = 0, height = 0;
    item.GetImageSize(width, height);
    EXPECT_EQ(width, 8);
    EXPECT_EQ(height, 4);
    EXPECT_FALSE(item.CreateImage(16, 16, nullptr, false)) << "the item has an image";
    EXPECT_FALSE(item.ReleaseImage()) << "an image made without a frame buffer";
    item.SetTexture(nullptr);
    // Both values still hold 8 and 4 from before, so the call has to write zeros and not just
    // leave them alone.
    item.GetImageSize(width, height);
    EXPECT_EQ(width + height, 0);
}

// ---- Streams, data objects, enumerators --------------------------------------------------

TEST(DropObjects, AMemoryStreamStopsAtItsEndAndSeeksWithinIt) {
    auto* stream = new MemoryStream(10);
    const uint8_t bytes[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    uint32_t done = 0;
    // Four writes of 4 bytes into a stream of 10 store 4, 4, 2 and 0 bytes. A write cut short at
    // the end is not an error: the result stays DR_OK and only the count tells how much was
    // stored.
    for (uint32_t expected : {4u, 4u, 2u, 0u}) {
        EXPECT_EQ(stream->Write(bytes + stream->GetPosition(), 4, &done), DR_OK);
        EXPECT_EQ(done, expected);
    }
    uint64_t position = 99;
    EXPECT_EQ(stream->Seek(0, MemoryStream::ORIGIN_SET, &position), DR_OK);
    EXPECT_EQ(position, 0u);
    uint8_t read[10] = {};
    // Reading everything also leaves the position at 10, which is where the table of seeks below
    // begins.
    EXPECT_EQ(stream->Read(read, 10, &done), DR_OK);
    EXPECT_EQ(done, 10u);
    EXPECT_EQ(std::memcmp(read, bytes, 10), 0);

    // The rows share one stream, so each starts where the last one ended and their order matters.
    // The two refused seeks leave the position at 10. An offset from the end counts backwards: 3
    // gives 10 - 3 = 7, and 20 is held at 0. From there 2 forward gives 2, and 50 forward is held
    // at the end, 10.
    struct Case {
        int64_t offset;
        int32_t origin;
        int32_t result;
        uint64_t position;
    } cases[] = {
        {int64_t{1} << 32, MemoryStream::ORIGIN_SET, DR_NOT_IMPLEMENTED, 10},
        {3, 7, DR_INVALID_FUNCTION, 10},
        {3, MemoryStream::ORIGIN_END, DR_OK, 7},
        {20, MemoryStream::ORIGIN_END, DR_OK, 0},  // before the start: the start
        {2, MemoryStream::ORIGIN_CURRENT, DR_OK, 2},
        {50, MemoryStream::ORIGIN_CURRENT, DR_OK, 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stream->Seek(c.offset, c.origin, nullptr), c.result) << c.offset;
        EXPECT_EQ(stream->GetPosition(), c.position) << c.offset;
    }
    EXPECT_EQ(stream->Read(nullptr, 1, nullptr), DR_INVALID_POINTER);
    EXPECT_EQ(stream->Write(nullptr, 1, nullptr), DR_INVALID_POINTER);
    stream->Release();
    auto* empty = new MemoryStream(0);
    // A stream with no bytes refuses even a seek to its start, which any other stream accepts.
    EXPECT_EQ(empty->Seek(0, MemoryStream::ORIGIN_SET, nullptr), DR_NOT_IMPLEMENTED);
    empty->Release();
}

TEST(DropObjects, TheDataObjectOffersItsMarksAndTheFileList) {
    const uint16_t notRecyclable = DataObject::RegisterFormat(DataObject::NOT_RECYCLABLE_FORMAT);
    const uint16_t program = DataObject::RegisterFormat(DataObject::PROGRAM_FORMAT);
    // Registering the same name again gives the same number, so whoever knows the name can ask for
    // the format without sharing the number.
    EXPECT_EQ(DataObject::RegisterFormat(DataObject::PROGRAM_FORMAT), program);
    // The empty path in the middle must not reach the receiver: the list read back further down
    // has only the two real ones.
    auto* withFiles = new DataObject({"/b/x.qors", "", "/a/y.qoro"}, true);
    auto* withoutFiles = new DataObject({}, true);
    // The storage is a set of bits, and a request is met when memory is among the kinds it allows;
    // a stream alone is not enough. The file drop format is refused by an object without paths,
    // just like a format it has never heard of.
    struct Case {
        DataObject* data;
        uint16_t format;
        int32_t storage;
        int32_t result;
    } cases[] = {
        {withFiles, notRecyclable, DS_STREAM, DR_FALSE},
        {withFiles, notRecyclable, DS_MEMORY, DR_OK},
        {withFiles, notRecyclable, DS_MEMORY | DS_STREAM, DR_OK},
        {withFiles, program, DS_MEMORY, DR_OK},
        {withFiles, DataObject::FORMAT_FILE_DROP, DS_MEMORY, DR_OK},
        {withoutFiles, DataObject::FORMAT_FILE_DROP, DS_MEMORY, DR_FALSE},
        {withoutFiles, 1, DS_MEMORY, DR_FALSE},
    };
    for (const Case& c : cases) {
        FormatDescription request;
        request.format = c.format;
        request.storage = c.storage;
        EXPECT_EQ(c.data->QueryGetData(request), c.result) << c.format << "/" << c.storage;
    }

    FormatDescription request;
    // Only the format is filled in; the defaults of the request must already ask for something the
    // object can give.
    request.format = notRecyclable;
    DropMedium medium;
    ASSERT_EQ(withFiles->GetData(request, medium), DR_OK);
    ASSERT_TRUE(medium.memory);
    EXPECT_EQ(*medium.memory, (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_NE(medium.releaseOwner, nullptr) << "the receiver never frees the object's data";
    // Gives back the receiver's hold on the data through the owner set in the medium.
    medium.Release();
    request.format = 1;
    // An unknown format is a real error when the data is fetched, whereas QueryGetData answers the
    // same question with a plain DR_FALSE.
    EXPECT_EQ(withFiles->GetData(request, medium), DR_BAD_FORMAT);
    EXPECT_EQ(withFiles->SetData(request, medium), DR_NOT_IMPLEMENTED) << "only for an image";

    std::vector<std::string> paths;
    ASSERT_TRUE(withFiles->ReadFileList(paths));
    EXPECT_EQ(paths, (std::vector<std::string>{"/b/x.qors", "/a/y.qoro"}));

    FormatEnumerator* formats = nullptr;
    // The first argument is the direction. Direction 1 lists what can be fetched, 2 is known but
    // not offered, and 3 is not a direction at all, hence the different errors.
    EXPECT_EQ(withFiles->EnumFormats(2, &formats), DR_NOT_IMPLEMENTED);
    EXPECT_EQ(withFiles->EnumFormats(3, &formats), DR_INVALID_ARGUMENT);
    ASSERT_EQ(withFiles->EnumFormats(1, &formats), DR_OK);
    FormatDescription items[5];
    uint32_t fetched = 0;
    // The object has three formats. Two are taken here, so the request for five further down finds
    // one left: it delivers that one, reports a count of 1 and returns DR_FALSE because it fell
    // short.
    EXPECT_EQ(formats->Next(2, items, &fetched), DR_OK);
    EXPECT_EQ(items[0].format, program);
    EXPECT_EQ(items[1].index, -1);
    FormatEnumerator* clone = nullptr;
    // Cloned between the two fetches on purpose: the original then moves on to the end, while the
    // clone has to stay at position 2.
    ASSERT_EQ(formats->Clone(&clone), DR_OK);
    EXPECT_EQ(formats->Next(5, items, &fetched), DR_FALSE);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(items[0].format, DataObject::FORMAT_FILE_DROP);
    EXPECT_EQ(clone->GetPosition(), 2) << "the clone keeps the position";
    // Skipping 5 from position 2 runs past the three formats and gives DR_FALSE. After the reset a
    // skip of 3 ends exactly at the end, which still counts as a success.
    EXPECT_EQ(clone->Skip(5), DR_FALSE);
    EXPECT_EQ(clone->Reset(), DR_OK);
    EXPECT_EQ(clone->Skip(3), DR_OK);
    EXPECT_EQ(clone->Next(1, nullptr, nullptr), DR_INVALID_ARGUMENT);
    // The clone and the original are separate objects, each with a reference of its own to give
    // back.
    clone->Release();
    formats->Release();
    withFiles->Release();
    withoutFiles->Release();
}

TEST(DropObjects, TheEffectFollowsTheKeysAndWhatTheSourceAllows) {
    constexpr int32_t BOTH = DE_COPY | DE_MOVE;
    // Without keys a move is preferred and a copy is the fallback. Control asks for a copy. Shift
    // insists on a move, with no fallback, so it gives nothing when only a copy is allowed.
    // Control with Shift means a link, which is refused even when the source allows it. A false
    // condition gives no effect, whatever the keys say.
    struct Case {
        int32_t keys, allowed;
        bool condition;
        int32_t effect;
    } cases[] = {
        {0, BOTH, true, DE_MOVE},
        {DKS_CONTROL, BOTH, true, DE_COPY},
        {DKS_CONTROL | DKS_SHIFT, BOTH | DE_LINK, true, DE_NONE},
        {DKS_SHIFT, BOTH, true, DE_MOVE},
        {DKS_SHIFT, DE_COPY, true, DE_NONE},
        {0, DE_COPY, true, DE_COPY},
        {0, DE_LINK, true, DE_NONE},
        {0, BOTH, false, DE_NONE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChooseDropEffect(c.keys, c.allowed, c.condition), c.effect)
            << c.keys << " " << c.allowed;
    }
}

TEST(DropObjects, TheDragImageBecomesTopDownBlueGreenRedWithAColourKey) {
    // 2 x 2 RGBA, bottom row first: red, transparent / green, blue.
    auto* pixels =
        new unsigned char[16]{255, 0, 0, 255, 9, 9, 9, 0, 0, 255, 0, 255, 0, 0, 255, 255};
    ObjectPointer<Image> image(new Image(Image::IT_RGBA8888, 2, 2, pixels, "drag_bits", false));
    auto* data = new DataObject({}, true);
    auto* source = new DropSource(nullptr);
    source->SetDragImage(image.Get(), data, 2, 2, 1, 1);
    // The rows are turned over, so the green and blue of the last row come first, and the channels
    // change from red-green-blue to blue-green-red: red 255, 0, 0 becomes 0, 0, 255. The
    // transparent pixel loses its own colour 9, 9, 9 and becomes the key 255, 0, 255 with alpha 0.
    const std::vector<uint8_t> expected = {0, 255, 0,   255, 255, 0, 0,   255,  // green, blue
                                           0, 0,   255, 255, 255, 0, 255, 0};   // red, key
    EXPECT_EQ(source->GetDragBitmap(), expected);
    // Without an image the requested 2 by 2 is ignored and the bitmap is a single pixel of the key
    // colour.
    source->SetDragImage(nullptr, data, 2, 2, 0, 0);
    EXPECT_EQ(source->GetDragBitmap(), (std::vector<uint8_t>{255, 0, 255, 0})) << "invisible";
    source->Release();
    data->Release();
}

// ---- Drag files --------------------------------------------------------------------------

class DragApplication : public Application {
public:
    DragApplication() : Application("QORDragTest", false, false) {}
};

// Runs an application whose folders lie in a temporary directory, and puts the process-wide
// settings back afterwards so that other tests do not see the changes.
class DragFiles : public testing::Test {
protected:
    void SetUp() override {
        if (!Object::FindFactory("ViewContainer")) Main::Initialize();
        // The environment and the switch for the engine's services are set before the application
        // is made, so that they are in force from its construction on.
        setenv("XDG_RUNTIME_DIR", folder.Path().c_str(), 1);
        setenv("XDG_CACHE_HOME", (folder.Path() + "/cache").c_str(), 1);
        Application::SetStartsEngineServices(false);
        application = std::make_unique<DragApplication>();
        // The hooks are static and outlive this test. They are saved here because a test replaces
        // them with its own, and TearDown restores them.
        savedPrepare = MediaHooks::PrepareImageExporter;
        savedExport = MediaHooks::ExportImage;
    }
    void TearDown() override {
        MediaHooks::PrepareImageExporter = savedPrepare;
        MediaHooks::ExportImage = savedExport;
        application.reset();
        Application::SetStartsEngineServices(true);
    }
    // Static because the export hook is a lambda that captures nothing and so can reach only
    // static data. It also outlives a single test, which is why it is cleared before use.
    static inline std::vector<std::string> exported;
    QOR::Test::TempDir folder;
    std::unique_ptr<DragApplication> application;
    MediaHooks::ExporterPreparer savedPrepare = nullptr;
    MediaHooks::ImageExporter savedExport = nullptr;
};

TEST_F(DragFiles, ObjectsAreOfferedUnderTheirTypeAndNameOrID) {
    ObjectPointer<Node> node(new Node);
    ObjectPointer<Light> light(new Light);
    ObjectPointer<Image> textured(
        new Image(Image::IT_RGBA8888, 1, 1, new unsigned char[4](), "textures/wood.png", false));
    // The part after the last slash is "..", which as a file name would mean the parent folder.
    // The underscore put in front turns it into an ordinary name.
    ObjectPointer<Image> sneaky(
        new Image(Image::IT_RGBA8888, 1, 1, new unsigned char[4](), "up/..", false));
    ObjectPointer<Node> named(new Node);
    // A slash in a node's name is replaced by an underscore, while an image's name is treated as a
    // path and cut down to its last part, as "textures/wood.png" shows.
    named->SetName("a/b");
    const std::string id = std::to_string(node->GetID());
    // A node is offered as a .qors file and the light as a .qoro file, each under its type and its
    // name, or its ID when it has no name. The image keeps the name and extension it has.
    struct Case {
        Object* object;
        std::string file;
    } cases[] = {
        {node.Get(), "Node_" + id + ".qors"},
        {light.Get(), "Light_" + std::to_string(light->GetID()) + ".qoro"},
        {textured.Get(), "wood.png"},
        {sneaky.Get(), "_.."},  // stays a file inside the folder
        {named.Get(), "Node_a_b.qors"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Application::GetDragFileName(c.object, "/f/"), "/f/" + c.file);
    }
}

TEST_F(DragFiles, ADragOutWritesTheNodeAndImagesGoThroughTheExportHooks) {
    const std::string dragFolder = application->GetDragFolder();
    EXPECT_EQ(dragFolder, folder.Path() + "/cache/QORDragTest/drag/");
    // Leaves something behind as an earlier run would. Emptying must remove the content but keep
    // the folder itself, since is_empty fails on a path that does not exist.
    std::filesystem::create_directories(dragFolder + "old");
    application->EmptyDragFolder();
    EXPECT_TRUE(std::filesystem::is_empty(dragFolder)) << "a start empties the drag folder";

    // Without a loop the system drag only prepares and offers the files.
    ObjectPointer<Node> node(new Node);
    // The item stays with the test here, because it is handed to BeginDrag directly and not to a
    // window's StartDragging. The same item can therefore serve both drags.
    auto item = std::make_unique<DragItem>(DragItem::KIND_TREE_ITEMS, 0, 0);
    item->SetObject(node.Get());
    // The last argument chooses the kind of drag: false keeps it among the program's windows, true
    // offers the item to other programs as files. The first drag has to end before the second may
    // begin.
    EXPECT_TRUE(application->BeginDrag(nullptr, item.get(), false));
    EXPECT_EQ(application->GetDragState(), Application::DRAG_WINDOWS);
    EXPECT_TRUE(application->GetDragFiles().empty()) << "a drag among the windows offers none";
    EXPECT_TRUE(application->EndDrag());
    EXPECT_EQ(application->GetDragState(), Application::DRAG_NONE);
    EXPECT_TRUE(application->BeginDrag(nullptr, item.get(), true));
    ASSERT_EQ(application->GetDragFiles().size(), 1u);
    const std::string path = application->GetDragFiles().begin()->first;
    EXPECT_EQ(path.rfind(dragFolder, 0), 0u);
    EXPECT_TRUE(application->WriteDragFiles());
    // Reads the file back as a scene to show that it holds exactly the dragged node and not only
    // that a file was written.
    Stream stream;
    ASSERT_TRUE(stream.LoadFile(path));
    ASSERT_EQ(stream.GetObjectCount(), 1);
    EXPECT_TRUE(stream.GetObjectAt(0)->IsDerived(Node::TYPE));
    application->EndDrag();

    // Images: their own format, else the export hooks.
    ObjectPointer<Image> image(
        new Image(Image::IT_RGBA8888, 1, 1, new unsigned char[4](), "wood", true));
    const std::string out = folder.Path() + "/";
    // A name without an extension gets .qori added, and the extension .DEIF is replaced by .qori.
    // Both are written by the program itself, without the hooks.
    EXPECT_TRUE(Application::WriteDragFile(out + "wood", image.Get()));
    EXPECT_TRUE(std::filesystem::exists(out + "wood.qori"));
    EXPECT_TRUE(Application::WriteDragFile(out + "pic.DEIF", image.Get()));
    EXPECT_TRUE(std::filesystem::exists(out + "pic.qori"));
    MediaHooks::PrepareImageExporter = nullptr;
    MediaHooks::ExportImage = nullptr;
    EXPECT_FALSE(Application::WriteDragFile(out + "wood.png", image.Get())) << "no hooks";
    exported.clear();
    // Accepts .png only. The length is tested first so that the subtraction cannot wrap around on
    // a short path.
    MediaHooks::PrepareImageExporter = [](const std::string& path, bool, const Image*) {
        return path.size() > 4 && path.substr(path.size() - 4) == ".png";
    };
    MediaHooks::ExportImage = [](Image*, const std::string& path, bool) {
        exported.push_back(path);
        return true;
    };
    // The .png passes the preparing hook and is exported. The .HDR is exported although that hook
    // would turn it down, so it is not asked for this format. The .xyz is turned down there and
    // must not reach the export, so the list ends up with two entries.
    EXPECT_TRUE(Application::WriteDragFile(out + "wood.png", image.Get()));
    EXPECT_TRUE(Application::WriteDragFile(out + "sky.HDR", image.Get())) << "no preparation";
    EXPECT_FALSE(Application::WriteDragFile(out + "wood.xyz", image.Get()));
    EXPECT_EQ(exported, (std::vector<std::string>{out + "wood.png", out + "sky.HDR"}));
}

TEST_F(DragFiles, DroppedFilesAreKeptOnceInTextOrder) {
    // Added as "/z" then "/a" but read back the other way round. The repeated "/z" is reported by
    // a false result and changes nothing.
    EXPECT_TRUE(application->AddDroppedFile("/z"));
    EXPECT_TRUE(application->AddDroppedFile("/a"));
    EXPECT_FALSE(application->AddDroppedFile("/z"));
    EXPECT_EQ(std::vector<std::string>(application->GetDroppedFiles().begin(),
                                       application->GetDroppedFiles().end()),
              (std::vector<std::string>{"/a", "/z"}));
    application->ClearDroppedFiles();
    EXPECT_TRUE(application->GetDroppedFiles().empty());
}

// ---- The windows' drag ---------------------------------------------------------------------

// A view that records what the drag does to it.
class TargetView : public SimpleView {
public:
    TargetView(RenderWindow* window, const std::string& title, const Rectangle& rect)
        : SimpleView(window, title, rect, ColorRGBA(0.5f, 0.5f, 0.5f, 1), false) {}
    // Notes the call and then passes it on, so the view still behaves as usual while the order of
    // the calls is recorded.
    bool OnDragEnter(DragItem* item) override {
        journal.push_back("enter");
        return SimpleView::OnDragEnter(item);
    }
    void OnDragLeave(DragItem* item) override {
        journal.push_back("leave");
        SimpleView::OnDragLeave(item);
    }
    // Replaces what the base class does with a drop: the test wants only the kind of item and
    // where it came from.
    void OnDragDone(DragItem* item, View* source) override {
        journal.push_back("done");
        doneKind = item->GetKind();
        doneSource = source;
    }
    std::vector<std::string> journal;
    // Means that no drop has arrived. A test with several drags sets it back to this before the
    // part that must not drop.
    int32_t doneKind = -1;
    View* doneSource = nullptr;
};

// Adds a second window, to the right of the first and starting at x = 300, so that a drag can pass
// from one to the other. Each window holds one recording view, the source in the first and the
// target in the second.
class WindowDrag : public Test::ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        setenv("XDG_RUNTIME_DIR", folder.Path().c_str(), 1);
        setenv("XDG_CACHE_HOME", (folder.Path() + "/cache").c_str(), 1);
        Application::SetStartsEngineServices(false);
        application = std::make_unique<DragApplication>();
        other = new RenderWindow("other", Rectangle(300, 0, 200, 100), ColorRGBA(0, 0, 0, 1),
                                 Window::TYPE_DOCUMENT, 0);
        other->SetRenderer(new QOR::Test::StyleRenderer);
        // The second window is brought up by hand, step by step: renderer, initialization, views,
        // display. It has to be ready before it can take part in a drag.
        ASSERT_TRUE(other->OnInitialize());
        source = new TargetView(window.Get(), "source", Rectangle(0, 0, 100, 100));
        target = new TargetView(other.Get(), "target", Rectangle(0, 0, 200, 100));
        ASSERT_TRUE(window->AddChild(source.Get()));
        ASSERT_TRUE(other->AddChild(target.Get()));
        source->Fit(window->GetRect());  // places the views
        target->Fit(other->GetRect());
        window->OnDisplay();
        other->OnDisplay();
        window->BuildAcceleratorTable();  // live windows, as the registry makes them
        other->BuildAcceleratorTable();
    }
    void TearDown() override {
        // The dragging window is kept statically, so a drag left over by a failed test would reach
        // into the next one. It is ended while its window and views still exist.
        if (Window* dragging = Window::GetDragWindow()) dragging->EndDragging(false, false);
        source = nullptr;
        target = nullptr;
        // The test that destroys this window has already set the pointer to null, so it must not
        // be terminated a second time.
        if (other) other->OnTerminate();
        other = nullptr;
        application.reset();
        Application::SetStartsEngineServices(true);
        ViewWindowTest::TearDown();
    }
    QOR::Test::TempDir folder;
    std::unique_ptr<DragApplication> application;
    ObjectPointer<RenderWindow> other;
    ObjectPointer<TargetView> source, target;
};

TEST_F(WindowDrag, AnItemHopsToAnotherWindowAndAClickDropsItThere) {
    EXPECT_FALSE(window->StartDragging(source.Get(), nullptr, false)) << "no item";
    auto* item = new DragItem(DragItem::KIND_LIST_ITEMS, 5, 5);
    // From here on the item belongs to the window's drag; the test keeps the bare pointer only to
    // compare it later.
    ASSERT_TRUE(window->StartDragging(source.Get(), item, false));
    EXPECT_EQ(application->GetDragState(), Application::DRAG_WINDOWS) << "no track view";
    EXPECT_EQ(application->GetDragWindow(), window.Get());
    // Lives on the stack, which is fine only because the call is refused and the window does not
    // take the item over.
    DragItem second(DragItem::KIND_TEXT, 0, 0);
    EXPECT_FALSE(window->StartDragging(source.Get(), &second, false)) << "one drag at a time";
    EXPECT_EQ(source->journal, (std::vector<std::string>{"enter"})) << "the source first";

    window->OnMouseMotion(0, 10, 10, 0);
    EXPECT_TRUE(window->IsDragImageShown());
    // The hand-over is caused by nothing more than a mouse move in the second window. The drag and
    // its item move across, the image goes with them, and the first window is left without a drag
    // but also without a drop.
    other->OnMouseMotion(0, 20, 20, 0);
    EXPECT_FALSE(window->IsDragImageShown()) << "hidden in the first window";
    EXPECT_FALSE(window->IsDragging());
    EXPECT_TRUE(other->IsDragImageShown()) << "shown in the second";
    EXPECT_EQ(other->GetDragItem(), item) << "the same item";
    EXPECT_EQ(application->GetDragWindow(), other.Get());
    EXPECT_EQ(other->GetDropTargetView(), target.Get());
    EXPECT_EQ(source->doneKind, -1) << "no drop in the first window";

    // The click is sent to the first window and with the right button, yet the drop lands in the
    // second, which now holds the drag.
    window->OnMouseClick(View::MOUSE_RIGHT_BUTTON, View::MOUSE_DOWN, 0, 0, 0);
    EXPECT_EQ(target->doneKind, DragItem::KIND_LIST_ITEMS) << "any click drops on the target";
    EXPECT_EQ(target->doneSource, source.Get());
    EXPECT_FALSE(other->IsDragging());
    EXPECT_EQ(application->GetDragState(), Application::DRAG_NONE);
    EXPECT_EQ(Window::GetDragWindow(), nullptr);
    // Ending a drag that is already over does nothing and answers false.
    EXPECT_FALSE(other->EndDragging(false, true)) << "nothing left to end";
}

// A drag item that counts its going.
class CountedItem : public DragItem {
public:
    // Counts through a reference, so the number can still be read when the item itself no longer
    // exists. The counter must outlive the item.
    explicit CountedItem(int& gone) : DragItem(DragItem::KIND_LIST_ITEMS, 5, 5), m_gone(gone) {}
    ~CountedItem() override { ++m_gone; }

private:
    int& m_gone;
};

// A window destroyed while its drag runs ends the drag: the application has no drag left,
// no window is dragging and the item is gone.
TEST_F(WindowDrag, ADragEndsWhenItsWindowIsDestroyed) {
    int gone = 0;
    ASSERT_TRUE(other->StartDragging(target.Get(), new CountedItem(gone), false));
    other->OnMouseMotion(0, 20, 20, 0);
    ASSERT_TRUE(other->IsDragImageShown());
    ASSERT_EQ(application->GetDragWindow(), other.Get());
    // The test lets go of its own reference to the view first, so that it does not keep the view
    // alive beyond its window.
    target = nullptr;
    other->OnTerminate();
    other = nullptr;
    // Exactly one: the item was neither leaked nor destroyed twice.
    EXPECT_EQ(gone, 1);
    EXPECT_EQ(Window::GetDragWindow(), nullptr);
    EXPECT_EQ(application->GetDragWindow(), nullptr);
    EXPECT_EQ(application->GetDragState(), Application::DRAG_NONE);
    // The other window drags again.
    ASSERT_TRUE(window->StartDragging(source.Get(), new CountedItem(gone), false));
    // Ending a drag without a drop also destroys its item, so the count goes up to 2. The result
    // is true because there was a drag to end.
    EXPECT_TRUE(window->EndDragging(false, false));
    EXPECT_EQ(gone, 2);
}

// A file list from another program becomes a drag of a files item.
TEST_F(WindowDrag, AFileDropBringsItsPathsAndEndsCleanly) {
    auto* drop = new DropTarget(other.Get());
    auto* files = new DataObject({"/tmp/b c.obj", "/tmp/\xc3\xa9t\xc3\xa9.qors"}, false);
    int32_t effect = -1;
    // The coordinates are those of the screen: the window starts at x = 300, so 300 + 20 is x = 20
    // inside it. With no keys held and both effects allowed, the answer is a move.
    drop->DragEnter(files, 0, 300 + 20, 20, DE_COPY | DE_MOVE, effect);
    EXPECT_EQ(effect, DE_MOVE);
    ASSERT_TRUE(other->IsDragging());
    EXPECT_EQ(other->GetDragItem()->GetKind(), DragItem::KIND_FILES);
    EXPECT_EQ(std::vector<std::string>(application->GetDroppedFiles().begin(),
                                       application->GetDroppedFiles().end()),
              (std::vector<std::string>{"/tmp/b c.obj", "/tmp/\xc3\xa9t\xc3\xa9.qors"}));
    // The effect is worked out anew at every step. Control turns the move into a copy here, and
    // the drop without keys turns it back into a move.
    drop->DragOver(DKS_CONTROL, 300 + 25, 30, DE_COPY | DE_MOVE, effect);
    EXPECT_EQ(effect, DE_COPY);
    EXPECT_EQ(other->GetDropTargetView(), target.Get());
    drop->Drop(files, 0, 300 + 25, 30, DE_COPY | DE_MOVE, effect);
    EXPECT_EQ(effect, DE_MOVE);
    EXPECT_EQ(target->doneKind, DragItem::KIND_FILES);
    EXPECT_EQ(target->doneSource, nullptr);
    EXPECT_FALSE(other->IsDragging());

    // Leaving ends the drag without a drop; a drop that no effect takes ends it too.
    target->doneKind = -1;
    // The same drop target is used for a second drag, so the first one must have left nothing
    // behind in it.
    drop->DragEnter(files, 0, 320, 20, DE_COPY | DE_MOVE, effect);
    drop->DragOver(0, 321, 21, DE_COPY | DE_MOVE, effect);
    drop->DragLeave();
    EXPECT_FALSE(other->IsDragging());
    drop->DragEnter(files, 0, 320, 20, DE_COPY, effect);
    drop->DragOver(0, 321, 21, DE_COPY, effect);
    // Shift asks for a move, but this source allows only a copy, so no effect is left. The drop is
    // abandoned, and the window must end its drag without calling the view.
    drop->Drop(files, DKS_SHIFT, 321, 21, DE_COPY, effect);
    EXPECT_EQ(effect, DE_NONE);
    EXPECT_FALSE(other->IsDragging()) << "the abandoned drop ends the window's drag";
    EXPECT_EQ(target->doneKind, -1);

    // Text from another program starts nothing; a list that cannot be read ends at once.
    auto* text = new DataObject();
    text->AddEntry(1, {'h', 'i', 0});
    // An entry with no file list is not a file drop: the effect is none and the window does not
    // start a drag.
    drop->DragEnter(text, 0, 320, 20, DE_COPY, effect);
    EXPECT_EQ(effect, DE_NONE);
    EXPECT_FALSE(other->IsDragging());
    auto* broken = new DataObject();
    // Offers the file drop format, but its three bytes do not make a readable list. The object
    // therefore looks acceptable until the list is actually read.
    broken->AddEntry(DataObject::FORMAT_FILE_DROP, {20, 0, 0});
    drop->DragEnter(broken, 0, 320, 20, DE_COPY, effect);
    EXPECT_FALSE(other->IsDragging()) << "the unreadable list ends the file drop";
    EXPECT_FALSE(drop->IsFileDrop());
    // The file drop has already ended by itself, and the leave that follows must cope with finding
    // nothing to end.
    drop->DragLeave();
    // The drop target was given these objects only for the calls, and the test gives back its own
    // reference to each at the end.
    broken->Release();
    text->Release();
    files->Release();
    drop->Release();
}

}  // namespace
}  // namespace QOR
