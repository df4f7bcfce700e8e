// Palette items: classification of the objects a drop offers, private copies (a controller
// copied alone, images shared), the stream record with its link IDs and checked counts, and
// the dump.
#include "navigation/PaletteItem.h"

#include <gtest/gtest.h>

#include "animation/KeyframeController.h"
#include "graphics/GlobalState.h"
#include "graphics/Image.h"
#include "object/StringTree.h"
#include "scene/Light.h"
#include "scene/Node.h"
#include "support/RecordBytes.h"
#include "support/StreamSamples.h"
#include "ui/DragItem.h"
#include "ui/Icon.h"

namespace QOR {
namespace {

// The sample sets the two text fields and neither an object nor an icon, so what it exercises is
// the plain part of the record.
QOR_STREAM_SAMPLE(PaletteItem) {
    object.SetName("item");
    object.SetStatus("Light 'sun' added");
}

// The dump without the lines that differ between runs (addresses and object IDs).
std::string StableDump(const Object& object) {
    std::string out;
    const std::string text = object.SaveStrings()->ToText();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline ends at the end of the text. For "a\nb" the second round
        // finds no newline, takes end 3, and start becomes 4, past the size, which ends the loop.
        // Each kept line gets its newline back, so a missing final one makes no difference between
        // two dumps.
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        // The labels are matched with their exact spacing. If the dump's padding changed, IDs
        // would slip through and two equal objects would compare as different.
        if (line.find("this =") == std::string::npos && line.find("ID   =") == std::string::npos)
            out += line + "\n";
        start = end + 1;
    }
    return out;
}

class PaletteItemTest : public testing::Test {
protected:
    // googletest builds a new fixture for each test, so this initializer runs ahead of every test
    // body; the comma operator throws away the call's result and stores true.
    const bool initialized = (QOR::Test::EnsureFactories(), true);

    // The drag is local and gone on return, so a test that asks what is left on the drag
    // afterwards has to build its own.
    static bool Drop(PaletteItem& item, Object* object) {
        DragItem drag(DragItem::KIND_LIST_ITEMS, 0, 0);
        drag.SetObject(object);
        return item.SetFromDragItem(&drag);
    }
    // One top-level item record with the given tail after the three link IDs.
    static std::string Record(int32_t type, const QOR::Test::RecordBytes& tail,
                              int32_t objectLink = 0) {
        QOR::Test::RecordBytes bytes;
        // The order of these calls is the record layout and must match what the loader reads: 48
        // comes back as the icon width and false as the factory flag. The tail then supplies the
        // image count, that many image links and the status text.
        bytes.TopLevelHeader("QOR.PaletteItem", 1, "item").I32(type).I32(48).I32(40).Bool(false);
        bytes.I32(objectLink).I32(0).I32(0).Raw(tail.data);
        return bytes.data;
    }
};

TEST_F(PaletteItemTest, DropsAreClassifiedAndCopied) {
    ObjectPointer<Light> light(new Light(Light::LT_SPOT));
    light->SetName("sun");
    PaletteItem item(48, 40);
    EXPECT_EQ(item.GetItemType(), PaletteItem::IT_NONE);
    ASSERT_TRUE(Drop(item, light.Get()));
    EXPECT_EQ(item.GetItemType(), PaletteItem::IT_OBJECT);
    ASSERT_NE(item.GetObject(), nullptr);
    // A different address with the same name shows both halves of the rule: the object was copied,
    // and the copy was not given a new name on the way.
    EXPECT_NE(item.GetObject(), light.Get()) << "a private copy";
    EXPECT_EQ(item.GetObject()->GetName(), "sun") << "copied without renaming";
    EXPECT_EQ(item.GetObjectByName("sun"), item.GetObject()) << "searches reach the object";

    // An image is shared; one without pixels, or a depth image, is refused.
    ObjectPointer<Image> image(
        new Image(Image::IT_RGBA8888, 2, 2, new unsigned char[16](), "pal_img", false));
    // The pixel buffer above holds 2 x 2 pixels of 4 bytes, hence 16. Images differ from the light
    // in that the item must end up with the very same pointer.
    PaletteItem shared(48, 40);
    ASSERT_TRUE(Drop(shared, image.Get()));
    EXPECT_EQ(shared.GetObject(), image.Get());
    // A refused image is taken off the drag too: the drag offers it to nobody else.
    struct Refused {
        const char* what;
        ObjectPointer<Image> image;
    } const refusedImages[] = {
        {"no pixels", new Image(Image::IT_RGBA8888, 2, 2, nullptr, "pal_empty", false)},
        {"depth values",
         new Image(Image::IT_DEPTH32, 2, 2, new unsigned char[16](), "pal_depth", false)},
    };
    // Each refusal has to leave the item as it was built, with no object and type IT_NONE, and
    // also clear the drag. The drag is made here because Drop would hide its state.
    for (const Refused& r : refusedImages) {
        SCOPED_TRACE(r.what);
        DragItem drag(DragItem::KIND_LIST_ITEMS, 0, 0);
        drag.SetObject(r.image.Get());
        PaletteItem refused(48, 40);
        EXPECT_FALSE(refused.SetFromDragItem(&drag));
        EXPECT_EQ(refused.GetObject(), nullptr);
        EXPECT_EQ(refused.GetItemType(), PaletteItem::IT_NONE);
        EXPECT_EQ(drag.GetObject(), nullptr);
    }
    DragItem kept(DragItem::KIND_LIST_ITEMS, 0, 0);
    kept.SetObject(image.Get());
    PaletteItem again(48, 40);
    ASSERT_TRUE(again.SetFromDragItem(&kept));
    EXPECT_EQ(kept.GetObject(), image.Get()) << "a usable image stays on the drag";

    // A plain Node is a spatial; a bare Object is nothing a palette holds.
    ObjectPointer<Node> node(new Node);
    PaletteItem spatial(48, 40);
    ASSERT_TRUE(Drop(spatial, node.Get()));
    EXPECT_EQ(spatial.GetItemType(), PaletteItem::IT_SPATIAL);
    ObjectPointer<Object> plain(new Object);
    PaletteItem none(48, 40);
    EXPECT_FALSE(Drop(none, plain.Get()));
    // A null drag is answered with false, like an object of the wrong class, so callers need no
    // check of their own.
    EXPECT_FALSE(none.SetFromDragItem(nullptr));
}

TEST_F(PaletteItemTest, ControllerIsCopiedAloneAndStaysOnItsObject) {
    ObjectPointer<Node> node(new Node);
    ObjectPointer<KeyframeController> controller(new KeyframeController);
    node->AttachController(controller.Get());
    // The link back to the node must exist before the drop. Without it, the null link expected on
    // the copy would prove nothing.
    ASSERT_EQ(controller->GetObject(), node.Get());
    PaletteItem item(32, 32);
    ASSERT_TRUE(Drop(item, controller.Get()));
    EXPECT_EQ(item.GetItemType(), PaletteItem::IT_CONTROLLER);
    auto* copy = DynamicCast<Controller>(item.GetObject());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, controller.Get());
    EXPECT_EQ(copy->GetObject(), nullptr) << "the copy carries the controller alone";
    // Copying must not disturb the source: the original keeps its node, and the node still counts
    // one controller, so the copy was not attached there either.
    EXPECT_EQ(controller->GetObject(), node.Get());
    EXPECT_EQ(node->GetControllerQuantity(), 1);
}

TEST_F(PaletteItemTest, SavedItemReloadsWithItsObjectAndIcon) {
    ObjectPointer<Light> light(new Light(Light::LT_POINT));
    light->SetName("lamp");
    ObjectPointer<PaletteItem> item(new PaletteItem(48, 40));
    ASSERT_TRUE(Drop(*item, light.Get()));
    item->SetStatus("Light 'lamp' added");
    item->SetIcon(new Icon);
    const std::string bytes = QOR::Test::SaveObjects({item.Get()});
    ASSERT_FALSE(bytes.empty());
    const auto loaded = QOR::Test::LoadObjects(bytes);
    ASSERT_FALSE(loaded.empty());
    auto* again = DynamicCast<PaletteItem>(loaded[0].Get());
    ASSERT_NE(again, nullptr);
    // Comparing dumps covers whatever fields the dump prints without naming each getter. The
    // checks after it pin down the children: the object's class survives, the icon is present, and
    // the pixel icon, which was never set, stays null.
    EXPECT_EQ(StableDump(*again), StableDump(*item));
    ASSERT_NE(again->GetObject(), nullptr);
    EXPECT_TRUE(again->GetObject()->IsDerived(Light::TYPE));
    EXPECT_NE(again->GetIcon(), nullptr);
    EXPECT_EQ(again->GetPixelIcon(), nullptr);
}

TEST_F(PaletteItemTest, DumpListsFieldsAndOnlyPresentChildren) {
    PaletteItem item(48, 40);
    const std::string text = item.SaveStrings()->ToText();
    for (const char* line :
         {"type =", "iconWidth = 48", "iconHeight = 40", "isFactory = true", "status ="}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    // The newline in the search text matters: a bare "icon" would also match "iconWidth" and
    // "iconHeight", which are in every dump, and the check would fail for an item with no icon.
    EXPECT_EQ(text.find("icon\n"), std::string::npos);
    EXPECT_EQ(text.find("pixelIcon"), std::string::npos);
}

TEST_F(PaletteItemTest, RecordCountsTypesAndLinksAreChecked) {
    // This record is the valid baseline. It must load first, since the truncated cases below are
    // cut from it and would mean little if the whole record failed too.
    const std::string good =
        Record(PaletteItem::IT_NONE, QOR::Test::RecordBytes().I32(0).Text("ok"));
    const auto loaded = QOR::Test::LoadRecords(good);
    ASSERT_EQ(loaded.size(), 1u);
    auto* item = DynamicCast<PaletteItem>(loaded[0].Get());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetIconWidth(), 48);
    EXPECT_FALSE(item->IsFactory());
    EXPECT_EQ(item->GetStatus(), "ok");

    // The cases follow one rule: a record with an impossible count, an unknown type or missing
    // bytes fails to load, while a link that leads nowhere useful, such as ID 77 or the item's own
    // ID 1, is dropped and the item still loads.
    struct Case {
        const char* what;
        std::string records;
        bool loads;
    } const cases[] = {
        {"negative image count", Record(0, QOR::Test::RecordBytes().I32(-1).Text("")), false},
        {"image count beyond the data", Record(0, QOR::Test::RecordBytes().I32(1000000).Text("")),
         false},
        {"unknown item type", Record(9, QOR::Test::RecordBytes().I32(0).Text("")), false},
        {"image link to nothing", Record(0, QOR::Test::RecordBytes().I32(1).I32(77).Text("")),
         true},
        {"object link to the item itself", Record(0, QOR::Test::RecordBytes().I32(0).Text(""), 1),
         true},
        {"truncated status", good.substr(0, good.size() - 1), false},
        {"truncated links", good.substr(0, good.size() - 14), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto objects = QOR::Test::LoadRecords(c.records);
        EXPECT_EQ(objects.empty(), !c.loads);
        // For records that must fail the list is empty and this loop does nothing. For the two
        // that load, the bad link must have become a null object or an empty image list, and the
        // dump must still run to its end.
        for (const auto& object : objects) {
            auto* loadedItem = DynamicCast<PaletteItem>(object.Get());
            ASSERT_NE(loadedItem, nullptr);
            EXPECT_EQ(loadedItem->GetObject(), nullptr);
            EXPECT_TRUE(loadedItem->GetImages().empty());
            EXPECT_FALSE(loadedItem->SaveStrings()->ToText().empty());
        }
    }
}

}  // namespace
}  // namespace QOR
