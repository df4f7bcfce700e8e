#include "object/Stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "object/Object.h"
#include "object/SharedArray.h"
#include "object/StringTree.h"
#include "support/ObjectStreamSamples.h"
#include "support/ObjectTestSupport.h"
#include "support/RecordBytes.h"
#include "support/StreamSamples.h"
#include "support/TableOrder.h"
#include "support/TempDir.h"
#include "system/System.h"

namespace QOR {
namespace {

using ::QOR::Test::LogCapture;
using Test::TempDir;
using Test::TestController;
using Test::TestRecord;

class StreamTest : public ::testing::Test {
protected:
    void SetUp() override { ::QOR::Test::EnsureMainInitialized(); }
};

using Test::SaveObjects;
using Test::SaveToString;

// A graph with a shared array, two children, a cross reference, a controller and fields of
// every kind.
ObjectPointer<TestRecord> MakeGraph() {
    ObjectPointer<TestRecord> root(new TestRecord("root"));
    root->Int = -123456;
    root->Float = 3.25f;
    root->Double = -1e300;
    root->Bool = true;
    root->Text = std::string("bytes\0and more", 14);
    root->Vector = Vector3f(1.0f, -2.0f, 0.5f);
    root->Color = ColorRGBA(0.1f, 0.2f, 0.3f, 0.4f);
    root->Transform.SetRotate(Matrix3f(0, 0, 1, 0, 1, 0, -1, 0, 0));
    root->Transform.SetTranslate(Vector3f(7, 8, 9));
    root->Transform.SetScale(Vector3f(1, 2, 3));
    auto* points = new Vector3fArray(2, new Vector3f[2]{{1, 2, 3}, {4, 5, 6}});
    points->SetName("points");
    root->Array = points;
    ObjectPointer<TestRecord> left(new TestRecord("left"));
    ObjectPointer<TestRecord> right(new TestRecord(""));
    left->Array = points;
    left->Target = right;
    right->Target = root;
    root->Children = {left, right};
    ObjectPointer<TestController> controller(new TestController("spin"));
    left->AttachController(controller);
    return root;
}

// Field-by-field comparison of two graphs of the shape MakeGraph builds.
void ExpectSameRecord(const TestRecord& a, const TestRecord& b) {
    EXPECT_EQ(a.GetName(), b.GetName());
    EXPECT_EQ(a.Int, b.Int);
    EXPECT_EQ(a.Float, b.Float);
    EXPECT_EQ(a.Double, b.Double);
    EXPECT_EQ(a.Bool, b.Bool);
    EXPECT_EQ(a.Text, b.Text);
    EXPECT_EQ(a.Vector, b.Vector);
    EXPECT_EQ(a.Color, b.Color);
    EXPECT_EQ(a.Transform.GetMatrix(), b.Transform.GetMatrix());
    EXPECT_EQ(a.Transform.GetTranslate(), b.Transform.GetTranslate());
    EXPECT_EQ(a.Transform.GetScale(), b.Transform.GetScale());
    EXPECT_EQ(a.Transform.IsIdentity(), b.Transform.IsIdentity());
    EXPECT_EQ(a.Transform.IsRSMatrix(), b.Transform.IsRSMatrix());
    EXPECT_EQ(a.Transform.IsUniformScale(), b.Transform.IsUniformScale());
    EXPECT_EQ(a.Children.size(), b.Children.size());
    EXPECT_EQ(a.GetControllerQuantity(), b.GetControllerQuantity());
}

void ExpectEqualIndependentGraphs(const TestRecord& source, const TestRecord& copy) {
    EXPECT_NE(&source, &copy);
    ExpectSameRecord(source, copy);
    ASSERT_EQ(copy.Children.size(), 2u);
    const TestRecord& left = *copy.Children[0];
    const TestRecord& right = *copy.Children[1];
    ExpectSameRecord(*source.Children[0], left);
    ExpectSameRecord(*source.Children[1], right);
    EXPECT_NE(&left, source.Children[0].Get());
    // Shared array: one object, referenced twice, not the source's.
    auto* points = DynamicCast<Vector3fArray>(copy.Array.Get());
    ASSERT_NE(points, nullptr);
    EXPECT_NE(points, source.Array.Get());
    EXPECT_EQ(left.Array.Get(), points);
    EXPECT_EQ(points->GetReferences(), 2);
    ASSERT_EQ(points->GetQuantity(), 2);
    EXPECT_EQ((*points)[1], Vector3f(4, 5, 6));
    // Plain pointers point inside the copy.
    EXPECT_EQ(left.Target, &right);
    EXPECT_EQ(right.Target, &copy);
    auto* controller = DynamicCast<TestController>(left.GetController(0));
    ASSERT_NE(controller, nullptr);
    EXPECT_NE(controller, source.Children[0]->GetController(0));
    EXPECT_EQ(controller->GetName(), "spin");
}

TEST_F(StreamTest, SizesOfSmallStreams) {
    EXPECT_EQ(SaveObjects({}).size(), 1u);

    // "QOR.Object" has 10 characters: 1 + 13 + 16 + 10.
    Object plain;
    const std::string one = SaveObjects({&plain});
    ASSERT_EQ(one.size(), 40u);
    const char expected[] =
        "\x01"
        "\x09\0\0\0Top Level"
        "\x0a\0\0\0QOR.Object"
        "\x01\0\0\0"
        "\0\0\0\0"
        "\0\0\0\0";
    EXPECT_EQ(one, std::string(expected, 40));

    // 16 + 17 + 4 + 24 without the marker.
    Vector3fArray array(2, new Vector3f[2]);
    EXPECT_EQ(array.GetDiskUsed(StreamVersion()), 61u);

    TempDir dir;
    Stream empty;
    ASSERT_TRUE(empty.SaveFile(dir / "empty.qors"));
    EXPECT_EQ(TempDir::Read(dir / "empty.qors"), std::string("QOR Object File 4.31\0\x01", 22));
}

TEST_F(StreamTest, GraphRoundTripsThroughFilesPlainAndPacked) {
    ObjectPointer<TestRecord> source = MakeGraph();
    TempDir dir;
    {
        Stream stream;
        stream.Insert(source);
        ASSERT_TRUE(stream.SaveFile(dir / "scene.qors"));
    }
    ASSERT_TRUE(System::CompressFile(dir / "scene.qors", dir / "scene.qorsz"));
    for (const char* name : {"scene.qors", "scene.qorsz"}) {
        SCOPED_TRACE(name);
        const int live = Object::GetInUseQuantity();
        {
            Stream stream;
            ASSERT_TRUE(stream.LoadFile(dir / name));
            ASSERT_EQ(stream.GetObjectCount(), 1);
            // root, points, left, spin, right: every object loaded once.
            EXPECT_EQ(stream.GetOrderedQuantity(), 5);
            auto* copy = DynamicCast<TestRecord>(stream.GetObjectAt(0));
            ASSERT_NE(copy, nullptr);
            ExpectEqualIndependentGraphs(*source, *copy);
            EXPECT_EQ(copy->GetReferences(), 1);
            EXPECT_EQ(Object::GetInUseQuantity(), live + 5);
        }
        EXPECT_EQ(Object::GetInUseQuantity(), live);
    }
}

TEST_F(StreamTest, SavingIsDeterministicAndLoadingThenSavingKeepsTheBytes) {
    ObjectPointer<TestRecord> source = MakeGraph();
    const std::string first = SaveObjects({source});
    EXPECT_EQ(SaveObjects({source}), first);
    Stream loader;
    ASSERT_TRUE(loader.Load(first.data(), uint32_t(first.size())));
    EXPECT_EQ(SaveObjects({loader.GetObjectAt(0)}), first);
}

// A transformation reaches a file with its stored flags, and what loads saves the same bytes,
// in either form and whichever flags its setters left.
TEST_F(StreamTest, TransformationKeepsItsFlagsThroughSaveAndLoad) {
    const Matrix3f general(1, -2, 0, 0, 0, 4, 1, 1, 1);
    const Matrix3f rotation(0, 0, 1, 0, 1, 0, -1, 0, 0);
    struct Case {
        const char* name;
        void (*make)(Transformation& t, const Matrix3f& general, const Matrix3f& rotation);
        bool keepsUniformFlag;  // false where equal components make the RS scale uniform
    } cases[] = {
        {"identity", [](Transformation&, const Matrix3f&, const Matrix3f&) {}, true},
        {"RS, uniform",
         [](Transformation& t, const Matrix3f&, const Matrix3f& r) {
             t.SetRotate(r);
             t.SetUniformScale(2);
         },
         true},
        {"RS, three scales",
         [](Transformation& t, const Matrix3f&, const Matrix3f& r) {
             t.SetRotate(r);
             t.SetScale(Vector3f(1, 2, 3));
         },
         true},
        {"general over equal scales, flag clear",
         [](Transformation& t, const Matrix3f& m, const Matrix3f&) {
             t.SetScale(Vector3f(2, 2, 2));
             t.SetMatrix(m);
         },
         true},
        {"general over three scales",
         [](Transformation& t, const Matrix3f& m, const Matrix3f&) {
             t.SetScale(Vector3f(1, 2, 3));
             t.SetMatrix(m);
         },
         true},
        {"general after MakeUnitScale, flag set",
         [](Transformation& t, const Matrix3f& m, const Matrix3f&) {
             t.SetMatrix(m);
             t.MakeUnitScale();
         },
         true},
        {"RS after general, flag clear over equal scales",
         [](Transformation& t, const Matrix3f& m, const Matrix3f& r) {
             t.SetMatrix(m);
             t.SetRotate(r);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectPointer<TestRecord> source(new TestRecord("t"));
        c.make(source->Transform, general, rotation);
        source->Transform.SetTranslate(Vector3f(7, 8, 9));
        const std::string first = SaveObjects({source});
        Stream loader;
        ASSERT_TRUE(loader.Load(first.data(), uint32_t(first.size())));
        auto* loaded = DynamicCast<TestRecord>(loader.GetObjectAt(0));
        ASSERT_NE(loaded, nullptr);
        const Transformation& a = source->Transform;
        const Transformation& b = loaded->Transform;
        EXPECT_EQ(b.GetMatrix(), a.GetMatrix());
        EXPECT_EQ(b.IsRSMatrix(), a.IsRSMatrix());
        EXPECT_EQ(b.IsUniformScale(), a.IsUniformScale() || !c.keepsUniformFlag);
        // The stored flag, which SetRotate keeps and IsUniformScale then reports.
        const auto storedFlag = [](const Transformation& t) {
            Transformation probe(t);
            probe.SetRotate(t.GetMatrix());
            return probe.IsUniformScale();
        };
        if (c.keepsUniformFlag) EXPECT_EQ(storedFlag(b), storedFlag(a));
        EXPECT_EQ(b.ApplyForward(Vector3f(1, 2, 3)), a.ApplyForward(Vector3f(1, 2, 3)));
        EXPECT_EQ(SaveObjects({loaded}), first);
    }
}

TEST_F(StreamTest, SharedObjectIsWrittenOnceAndTopLevelMarkersFollowTheirObjects) {
    ObjectPointer<TestRecord> a(new TestRecord("a")), b(new TestRecord("b"));
    ObjectPointer<FloatArray> shared(new FloatArray(1, new float[1]{2.0f}));
    a->Array = shared;
    b->Array = shared;
    // The shared array is also top-level, after a, which registers it first.
    Stream stream;
    stream.Insert(a);
    stream.Insert(shared);
    stream.Insert(b);
    EXPECT_FALSE(stream.Insert(a));
    EXPECT_FALSE(stream.Insert(nullptr));
    const std::string bytes = SaveToString(stream);
    size_t markers = 0;
    for (size_t at = bytes.find("Top Level"); at != std::string::npos;
         at = bytes.find("Top Level", at + 1))
        ++markers;
    EXPECT_EQ(markers, 3u);

    Stream loader;
    ASSERT_TRUE(loader.Load(bytes.data(), uint32_t(bytes.size())));
    ASSERT_EQ(loader.GetObjectCount(), 3);
    // File order: a, then the array where a registered it, then b.
    auto* la = DynamicCast<TestRecord>(loader.GetObjectAt(0));
    auto* larray = DynamicCast<FloatArray>(loader.GetObjectAt(1));
    auto* lb = DynamicCast<TestRecord>(loader.GetObjectAt(2));
    ASSERT_TRUE(la && larray && lb);
    EXPECT_EQ(la->Array.Get(), larray);
    EXPECT_EQ(lb->Array.Get(), larray);
    EXPECT_EQ(larray->GetReferences(), 3);
}

// A list's link IDs name the right objects whatever order it names them in: the order of
// their registration, with objects registered between them, repeated and backwards.
TEST_F(StreamTest, ListsNameTheirObjectsInAnyOrder) {
    ObjectPointer<TestRecord> root(new TestRecord("root"));
    std::vector<ObjectPointer<TestRecord>> items;
    for (int i = 0; i < 6; ++i) items.emplace_back(new TestRecord("item" + std::to_string(i)));
    // Item 1 registers item 4 right after itself; item 3 points back at item 1.
    items[1]->Children = {items[4]};
    items[3]->Target = items[1].Get();
    const std::vector<int> order = {0, 1, 2, 3, 4, 5, 5, 3, 0, 2, 1, 4};
    for (int i : order) root->Children.push_back(items[size_t(i)]);
    root->Target = items[2].Get();

    Stream stream;
    stream.Insert(root);
    const std::string bytes = SaveToString(stream);
    Stream loader;
    ASSERT_TRUE(loader.Load(bytes.data(), uint32_t(bytes.size())));
    auto* copy = DynamicCast<TestRecord>(loader.GetObjectAt(0));
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->Children.size(), order.size());
    std::vector<TestRecord*> loaded(items.size(), nullptr);
    for (size_t k = 0; k < order.size(); ++k) {
        TestRecord* child = copy->Children[k].Get();
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->GetName(), "item" + std::to_string(order[k]));
        // Every mention of one object is the same loaded object.
        TestRecord*& first = loaded[size_t(order[k])];
        if (!first) first = child;
        EXPECT_EQ(child, first);
    }
    EXPECT_EQ(copy->Target, loaded[2]);
    EXPECT_EQ(loaded[3]->Target, loaded[1]);
    ASSERT_EQ(loaded[1]->Children.size(), 1u);
    EXPECT_EQ(loaded[1]->Children[0].Get(), loaded[4]);
    EXPECT_EQ(SaveObjects({copy}), bytes);
}

// A list of thousands of objects, long enough that the save order lies in several blocks of
// memory, names the right objects where the order breaks off and resumes: a shared array
// registered after the first item, a child after every third item, the list run forwards
// and then backwards. A second save of the same stream, of a shorter list, must not take
// the first one's objects for its own.
TEST_F(StreamTest, LongListsNameTheirObjectsAcrossTheWholeSaveOrder) {
    constexpr int COUNT = 3000;
    ObjectPointer<TestRecord> root(new TestRecord("root"));
    ObjectPointer<FloatArray> shared(new FloatArray(1, new float[1]{1.0f}));
    std::vector<ObjectPointer<TestRecord>> items;
    for (int i = 0; i < COUNT; ++i) {
        items.emplace_back(new TestRecord("item" + std::to_string(i)));
        items.back()->Array = shared;
        if (i % 3 == 0) items.back()->Children = {new TestRecord("child" + std::to_string(i))};
    }
    root->Children.assign(items.begin(), items.end());
    root->Children.insert(root->Children.end(), items.rbegin(), items.rend());

    Stream stream;
    stream.Insert(root);
    for (const size_t listed : {size_t(2 * COUNT), size_t(COUNT / 2)}) {
        root->Children.resize(listed);
        const std::string bytes = SaveToString(stream);
        Stream loader;
        ASSERT_TRUE(loader.Load(bytes.data(), uint32_t(bytes.size())));
        auto* copy = DynamicCast<TestRecord>(loader.GetObjectAt(0));
        ASSERT_NE(copy, nullptr);
        ASSERT_EQ(copy->Children.size(), listed);
        const Object* array = copy->Children[0]->Array.Get();
        ASSERT_NE(array, nullptr);
        for (size_t k = 0; k < listed; ++k) {
            const int i = k < size_t(COUNT) ? int(k) : int(2 * COUNT - 1 - k);
            const TestRecord& item = *copy->Children[k];
            ASSERT_EQ(item.GetName(), "item" + std::to_string(i)) << k;
            EXPECT_EQ(item.Array.Get(), array) << k;
            EXPECT_EQ(&item, copy->Children[k < size_t(COUNT) ? k : size_t(i)].Get()) << k;
            if (i % 3 == 0) {
                ASSERT_EQ(item.Children.size(), 1u) << k;
                EXPECT_EQ(item.Children[0]->GetName(), "child" + std::to_string(i));
            }
        }
        EXPECT_EQ(SaveObjects({copy}), bytes);
    }
}

TEST_F(StreamTest, NoReferencesLeavesLoadedObjectsToTheCaller) {
    ObjectPointer<TestRecord> source(new TestRecord("solo"));
    const std::string bytes = SaveObjects({source});
    Stream loader(true);
    ASSERT_TRUE(loader.Load(bytes.data(), uint32_t(bytes.size())));
    ObjectPointer<Object> taken = loader.GetObjectAt(0);
    EXPECT_EQ(taken->GetReferences(), 1);
}

TEST_F(StreamTest, UnknownTypeOrNullFactoryEndsReadingWithALogLine) {
    ObjectPointer<TestRecord> first(new TestRecord("first"));
    Object plain;  // the factory of Object creates nothing
    ObjectPointer<TestRecord> third(new TestRecord("third"));
    first->Target = third;

    const std::string withNullFactory = SaveObjects({first, &plain, third});
    // The same stream with the second record's type renamed to one nobody registered.
    std::string withUnknown = withNullFactory;
    const size_t at = withUnknown.find("QOR.Object");
    ASSERT_NE(at, std::string::npos);
    withUnknown.replace(at, 10, "QOR.Nobody");

    struct Case {
        const char* what;
        const std::string& bytes;
        const char* log;
    } cases[] = {{"null factory", withNullFactory, "creates no object"},
                 {"unknown type", withUnknown, "no factory for the type 'QOR.Nobody'"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // first, third (registered through first's target), plain: third precedes plain.
        LogCapture log;
        Stream loader;
        ASSERT_TRUE(loader.Load(c.bytes.data(), uint32_t(c.bytes.size())));
        EXPECT_EQ(log.Count(c.log), 1) << log.All();
        ASSERT_EQ(loader.GetObjectCount(), 2);
        auto* a = DynamicCast<TestRecord>(loader.GetObjectAt(0));
        auto* b = DynamicCast<TestRecord>(loader.GetObjectAt(1));
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->Target, b);
    }
}

TEST_F(StreamTest, OlderVersionsHaveNoCompressByte) {
    ObjectPointer<TestRecord> source(new TestRecord("old"));
    std::string records = SaveObjects({source});
    records[0] = 0;  // a current stream with the compress flag cleared
    Stream current;
    ASSERT_TRUE(current.Load(records.data(), uint32_t(records.size())));
    EXPECT_FALSE(current.GetVersion().Compress);

    Stream older;
    older.SetVersion(StreamVersion(4, 30));
    ASSERT_TRUE(older.Load(records.data() + 1, uint32_t(records.size() - 1)));
    EXPECT_TRUE(older.GetVersion().Compress);
    ASSERT_EQ(older.GetObjectCount(), 1);
    EXPECT_EQ(older.GetObjectAt(0)->GetName(), "old");
}

TEST_F(StreamTest, VersionLabels) {
    struct Case {
        std::string label;
        int major, minor;
        bool valid;
    } cases[] = {
        {std::string("QOR Object File 4.31\0", 21), 4, 31, true},
        {std::string("QOR Object File 4.00\0", 21), 4, 0, true},
        {std::string("QOR Object File 5.00\0", 21), 5, 0, false},
        {std::string("QOR Object File 4x07\0", 21), 4, 7, true},      // offset 17 is free
        {std::string("QOR Object File 4.3\0\0", 21), -1, -1, false},  // 19 characters
        {std::string("QOR Object File 4.311", 21), -1, -1, false},    // no terminator
        {std::string("QOR Object Film 4.31\0", 21), -1, -1, false},
        {std::string("QOR Object File 4.a1\0", 21), -1, -1, false},
    };
    for (const Case& c : cases) {
        const StreamVersion v = StreamVersion::FromHeader(c.label.data(), c.label.size());
        EXPECT_EQ(v.GetMajor(), c.major) << c.label;
        EXPECT_EQ(v.GetMinor(), c.minor) << c.label;
        EXPECT_EQ(v.IsValid(), c.valid) << c.label;
    }
    EXPECT_EQ(StreamVersion::FromHeader(nullptr).GetMajor(), -1);
    EXPECT_TRUE(StreamVersion(4, 12).IsOlderThan(StreamVersion(4, 13)));
    EXPECT_TRUE(StreamVersion(4, 13).IsAtLeast(StreamVersion(4, 13)));
}

TEST_F(StreamTest, LoadFileRefusesShortAndForeignFiles) {
    TempDir dir;
    const std::string label("QOR Object File 4.31\0", 21);
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"missing.qors", ""},
        {"short.qors", label.substr(0, 20)},
        {"label-only.qors", label},  // no byte for the compress flag
        {"version5.qors", std::string("QOR Object File 5.00\0\x01", 22)},
        {"version3.qors", std::string("QOR Object File 3.99\0\x01", 22)},
        {"text.qors", "hello, this is not an object file at all"},
    };
    for (const Case& c : cases) {
        if (!c.bytes.empty()) dir.Write(c.name, c.bytes);
        LogCapture log;
        Stream stream;
        EXPECT_FALSE(stream.LoadFile(dir / c.name)) << c.name;
        EXPECT_GE(log.Count("Stream::"), 1) << c.name;
    }
    // A later 4.x version is read with the current layouts.
    dir.Write("later.qors", std::string("QOR Object File 4.77\0\x01", 22));
    Stream later;
    EXPECT_TRUE(later.LoadFile(dir / "later.qors"));
}

TEST_F(StreamTest, MalformedRecordsFailTheLoadAndLeaveNothingBehind) {
    ObjectPointer<TestRecord> source = MakeGraph();
    const std::string good = SaveObjects({source});
    // The stream with the 4-byte field at an offset replaced by a value.
    auto patched = [&](size_t at, uint32_t value) {
        std::string s = good;
        std::memcpy(s.data() + at, &value, 4);
        return s;
    };
    // Offsets inside the first record: 1 marker (13 bytes), then the type-name string.
    const size_t typeLength = 1 + 13;
    const size_t linkID = typeLength + 4 + std::strlen("QOR.TestRecord");
    const size_t nameLength = linkID + 4;
    const size_t controllerCount = nameLength + 4 + 4;
    // Each fails where the bad field has been read (a record cut short, somewhere in its
    // last record).
    constexpr int64_t ANYWHERE = ImportError::NO_OFFSET;
    struct Case {
        const char* what;
        std::string bytes;
        int64_t offset;
    } cases[] = {
        {"type name longer than the data", patched(typeLength, 0x7FFFFFFF),
         int64_t(typeLength + 4)},
        {"name longer than the data", patched(nameLength, 0x40000000), int64_t(nameLength + 4)},
        {"negative controller count", patched(controllerCount, 0xFFFFFFFF),
         int64_t(controllerCount + 4)},
        {"controller count beyond the data", patched(controllerCount, 0x10000000),
         int64_t(controllerCount + 4)},
        {"link ID 0", patched(linkID, 0), int64_t(linkID + 4)},
        {"a record cut short", good.substr(0, good.size() - 3), ANYWHERE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int live = Object::GetInUseQuantity();
        LogCapture log;
        {
            Stream loader;
            EXPECT_FALSE(loader.Load(c.bytes.data(), uint32_t(c.bytes.size())));
            EXPECT_EQ(loader.GetObjectCount(), 0);
            if (c.offset != ANYWHERE) EXPECT_EQ(loader.GetError().offset, c.offset);
        }
        EXPECT_EQ(log.Count("Stream::Load:"), 1) << log.All();
        EXPECT_EQ(Object::GetInUseQuantity(), live);
    }
}

TEST_F(StreamTest, DuplicateLinkIDsFailTheLoad) {
    ObjectPointer<TestRecord> a(new TestRecord("a")), b(new TestRecord("b"));
    std::string bytes = SaveObjects({a, b});
    // Give b's record a's link ID (1): b's ID 2 sits after its marker and type name.
    const size_t second = bytes.find("Top Level", 20);
    ASSERT_NE(second, std::string::npos);
    const size_t id = second + 9 + 4 + std::strlen("QOR.TestRecord");
    ASSERT_EQ(bytes[id], '\x02');
    bytes[id] = '\x01';
    LogCapture log;
    Stream loader;
    EXPECT_FALSE(loader.Load(bytes.data(), uint32_t(bytes.size())));
    EXPECT_EQ(log.Count("same link ID"), 1);
}

// Records of thousands of objects, each naming its parent (index / 2) as its controller,
// in a shuffled file order so that references point both ways. Whatever link IDs the file
// uses (1, 2, 3, ... as saved; scattered values such as addresses; a run of the first then
// the second), the link pass visits the objects in the order of a 1024-bucket table of the
// IDs (by bucket, the latest first), and every reference finds its object.
TEST_F(StreamTest, LinkPassFollowsTheLinkTableOrderForEveryKindOfLinkID) {
    constexpr uint32_t COUNT = 3000;
    std::vector<uint32_t> fileOrder(COUNT);  // object index at each file position
    for (uint32_t i = 0; i < COUNT; ++i) fileOrder[i] = i;
    std::shuffle(fileOrder.begin(), fileOrder.end(), std::mt19937(7));
    const std::vector<std::pair<const char*, uint32_t (*)(uint32_t)>> layouts = {
        {"as saved", [](uint32_t position) { return position + 1; }},
        {"scattered",
         [](uint32_t position) { return 0x7f3a0000u + 48u * ((position * 977u) % COUNT); }},
        {"switching",
         [](uint32_t position) {
             return position < 1000 ? position + 1 : 5000 + 1024u * position;
         }},
    };
    for (const auto& [name, linkIDAt] : layouts) {
        SCOPED_TRACE(name);
        std::vector<uint32_t> idOf(COUNT);  // link ID of each object index
        for (uint32_t position = 0; position < COUNT; ++position) {
            idOf[fileOrder[position]] = linkIDAt(position);
        }
        ::QOR::Test::RecordBytes bytes;
        bytes.U8(1);
        std::vector<uint32_t> ids;
        for (uint32_t index : fileOrder) {
            bytes.Text("QOR.Controller").I32(int32_t(idOf[index])).Text(std::to_string(index));
            // The first object names an ID that no record has.
            bytes.I32(1).I32(index == 0 ? 0x7ffffff0 : int32_t(idOf[index / 2]));
            ids.push_back(idOf[index]);
        }
        Stream loader;
        ASSERT_TRUE(loader.Load(bytes.data.data(), uint32_t(bytes.data.size())));
        ASSERT_EQ(loader.GetOrderedQuantity(), int(COUNT));
        // Nothing is top-level: the objects are the caller's to release.
        std::vector<ObjectPointer<Object>> held;
        std::vector<uint32_t> visited;
        for (int i = 0; i < loader.GetOrderedQuantity(); ++i) {
            Object* object = loader.GetOrderedObject(i);
            held.emplace_back(object);
            visited.push_back(idOf[std::stoul(object->GetName())]);
        }
        EXPECT_EQ(visited, ::QOR::Test::InTableOrder(ids));
        for (const ObjectPointer<Object>& object : held) {
            const uint32_t index = uint32_t(std::stoul(object->GetName()));
            Object* parent = object->GetController(0);
            if (index == 0) {
                EXPECT_EQ(parent, nullptr);
            } else {
                ASSERT_NE(parent, nullptr) << index;
                EXPECT_EQ(parent->GetName(), std::to_string(index / 2));
            }
        }
    }
}

TEST_F(StreamTest, RepeatedLinkIDFailsWhetherIDsRunInSequenceOrNot) {
    const std::vector<std::vector<int32_t>> files = {{1, 2, 3, 2}, {1, 2, 50, 7, 50}, {9, 4, 9}};
    for (const std::vector<int32_t>& ids : files) {
        ::QOR::Test::RecordBytes bytes;
        bytes.U8(1);
        for (int32_t id : ids) bytes.ObjectHeader("QOR.Controller", id);
        LogCapture log;
        const int live = Object::GetInUseQuantity();
        Stream loader;
        EXPECT_FALSE(loader.Load(bytes.data.data(), uint32_t(bytes.data.size())));
        EXPECT_EQ(log.Count("same link ID"), 1);
        EXPECT_EQ(Object::GetInUseQuantity(), live);
    }
}

// A class whose Register copies the record it refers to, so that a save runs inside another
// save: the inner save must leave the outer one's link IDs alone.
class CopyingRecord : public Object {
    QOR_DECLARE_RTTI
public:
    static inline bool copyWhileRegistering = false;
    ObjectPointer<TestRecord> Other;

    bool Register(Stream& stream) const override {
        if (!Object::Register(stream)) return false;
        if (copyWhileRegistering && Other) {
            ObjectPointer<Object> copy;
            Object::Copy(Other, copy, false);
            EXPECT_NE(copy.Get(), nullptr);
        }
        if (Other) Other->Register(stream);
        return true;
    }
    void Save(Stream& stream) const override {
        Object::Save(stream);
        stream.WriteLinkID(Other);
    }
    uint64_t GetDiskUsed(const StreamVersion& version) const override {
        return Object::GetDiskUsed(version) + Stream::LINK_ID_SIZE;
    }
};
QOR_IMPLEMENT_RTTI(CopyingRecord, "QOR.CopyingRecord", Object)

TEST_F(StreamTest, SaveInsideASaveKeepsTheOuterLinkIDs) {
    ObjectPointer<TestRecord> shared(new TestRecord("shared"));
    shared->Children = {new TestRecord("child")};
    ObjectPointer<CopyingRecord> first(new CopyingRecord), second(new CopyingRecord);
    first->SetName("first");
    second->SetName("second");
    first->Other = shared;
    second->Other = shared;
    CopyingRecord::copyWhileRegistering = false;
    const std::string plain = SaveObjects({first, shared, second});
    CopyingRecord::copyWhileRegistering = true;
    const std::string nested = SaveObjects({first, shared, second});
    CopyingRecord::copyWhileRegistering = false;
    EXPECT_FALSE(plain.empty());
    EXPECT_EQ(nested, plain);
}

TEST_F(StreamTest, EveryTruncationLoadsWholeRecordsOrFailsCleanly) {
    ObjectPointer<TestRecord> source = MakeGraph();
    const std::string good = SaveObjects({source});
    const int live = Object::GetInUseQuantity();
    int wholeRecords = 0;
    for (size_t length = 0; length < good.size(); ++length) {
        LogCapture log;
        std::unique_ptr<char[]> copy(new char[length + 1]);  // exact-size heap block for ASan
        std::memcpy(copy.get(), good.data(), length);
        {
            Stream loader;
            const bool loaded = loader.Load(copy.get(), uint32_t(length));
            if (loaded) {
                ++wholeRecords;
            } else {
                EXPECT_GE(log.Count("Stream::Load:"), 1) << length;
            }
        }
        EXPECT_EQ(Object::GetInUseQuantity(), live) << length;
    }
    // The cuts that load: after the compress byte and after each of the first four records
    // (root, points, left, spin; right is the fifth).
    EXPECT_EQ(wholeRecords, 5);
}

TEST_F(StreamTest, NonControllerInTheControllerListStaysEmpty) {
    ObjectPointer<TestRecord> owner(new TestRecord("owner"));
    ObjectPointer<TestController> controller(new TestController("c"));
    owner->AttachController(controller);
    ObjectPointer<TestRecord> other(new TestRecord("other"));
    owner->Children = {other};
    std::string bytes = SaveObjects({owner});
    // owner is 1, controller 2, other 3: point the controller entry at other.
    const size_t entry = 1 + 13 + 4 + 14 + 4 + 4 + 5 + 4;
    ASSERT_EQ(bytes[entry], '\x02');
    bytes[entry] = '\x03';
    LogCapture log;
    Stream loader;
    ASSERT_TRUE(loader.Load(bytes.data(), uint32_t(bytes.size())));
    auto* loaded = DynamicCast<TestRecord>(loader.GetObjectAt(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetControllerQuantity(), 1);
    EXPECT_EQ(loaded->GetController(0), nullptr);
    EXPECT_EQ(log.Count("as its controller"), 1);
    // Empty entries are skipped by every controller operation.
    EXPECT_FALSE(loaded->UpdateControllers(1.0));
    EXPECT_EQ(loaded->GetObjectByName("c"), nullptr);
    EXPECT_EQ(loaded->SaveStrings()->GetChildQuantity(), 0);
    // The controller's record ("QOR.Controller" named "c", 31 bytes) is no longer written.
    EXPECT_EQ(SaveObjects({loaded}).size(), bytes.size() - 31);
    // Nothing references the loaded controller any more: it is the caller's to delete.
    for (int i = 0; i < loader.GetOrderedQuantity(); ++i) {
        if (loader.GetOrderedObject(i)->GetName() == "c") delete loader.GetOrderedObject(i);
    }
}

// Writes one byte more than its GetDiskUsed admits.
class Overrunner : public Object {
    QOR_DECLARE_RTTI
public:
    void Save(Stream& stream) const override {
        Object::Save(stream);
        stream.WriteBool(true);
    }
};
QOR_IMPLEMENT_RTTI(Overrunner, "QOR.Overrunner", Object)

// Sizes its text as empty but writes ten bytes of it, then a value that would fit in the
// room the text left.
class TextOverrunner : public Object {
    QOR_DECLARE_RTTI
public:
    void Save(Stream& stream) const override {
        Object::Save(stream);
        stream.WriteString("0123456789");
        stream.WriteValue(int32_t(7));
    }
    uint64_t GetDiskUsed(const StreamVersion& version) const override {
        return Object::GetDiskUsed(version) + Stream::GetStringDiskUsed(0) + sizeof(int32_t);
    }
};
QOR_IMPLEMENT_RTTI(TextOverrunner, "QOR.TextOverrunner", Object)

TEST_F(StreamTest, SaveThatWouldOverrunItsBufferFails) {
    Overrunner atTheEnd;
    TextOverrunner inTheMiddle;
    for (Object* bad : std::initializer_list<Object*>{&atTheEnd, &inTheMiddle}) {
        SCOPED_TRACE(bad->GetType()->GetName());
        Stream stream(true);
        stream.Insert(bad);
        LogCapture log;
        char dummy = 0;
        char* buffer = &dummy;
        uint32_t size = 7;
        EXPECT_FALSE(stream.Save(buffer, size));
        EXPECT_EQ(buffer, nullptr);
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(log.Count("do not fill"), 1);
    }
}

// Sets its text while it registers, after it was entered in the save (as a spatial lists the
// images it embeds), so that its record differs from its size when it was entered.
class LateSizedRecord : public Object {
    QOR_DECLARE_RTTI
public:
    size_t TextAfterRegistering = 0;
    mutable std::string Text = "before";
    // Writes that many bytes less than its size.
    int Shortfall = 0;

    bool Register(Stream& stream) const override {
        if (!Object::Register(stream)) return false;
        Text.assign(TextAfterRegistering, 'x');
        return true;
    }
    void Save(Stream& stream) const override {
        Object::Save(stream);
        stream.WriteString(Text.substr(0, Text.size() - size_t(Shortfall)));
    }
    uint64_t GetDiskUsed(const StreamVersion& version) const override {
        return Object::GetDiskUsed(version) + Stream::GetDiskUsed(Text);
    }
};
QOR_IMPLEMENT_RTTI(LateSizedRecord, "QOR.LateSizedRecord", Object)

TEST_F(StreamTest, RecordThatOutgrowsOrShrinksBelowItsSizeAtEntryIsWrittenWhole) {
    // Longer by a little, by far more than the whole save, shorter, and not at all.
    for (size_t length : {size_t(40), size_t(100000), size_t(0), size_t(6)}) {
        SCOPED_TRACE(length);
        TestRecord first("first");
        LateSizedRecord late;
        late.SetName("late");
        late.TextAfterRegistering = length;
        TestRecord last("last");
        const std::string bytes = SaveObjects({&first, &late, &last});
        const std::string lateRecord = ::QOR::Test::RecordBytes()
                                           .TopLevelHeader("QOR.LateSizedRecord", 2, "late")
                                           .Text(std::string(length, 'x'))
                                           .data;
        const std::string lastRecord = SaveObjects({&last}).substr(1);
        ASSERT_EQ(bytes.size(),
                  SaveObjects({&first}).size() + lateRecord.size() + lastRecord.size());
        EXPECT_EQ(bytes.compare(SaveObjects({&first}).size(), lateRecord.size(), lateRecord), 0);
        // The next save starts with the size the record has now: the same bytes.
        EXPECT_EQ(SaveObjects({&first, &late, &last}), bytes);
    }
}

TEST_F(StreamTest, SaveThatFallsShortOfItsSizeFails) {
    LateSizedRecord shortOne;
    shortOne.TextAfterRegistering = 8;
    shortOne.Shortfall = 1;
    Stream stream(true);
    stream.Insert(&shortOne);
    LogCapture log;
    char* buffer = nullptr;
    uint32_t size = 7;
    EXPECT_FALSE(stream.Save(buffer, size));
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(log.Count("do not fill"), 1);
}

// A save into Records writes the same bytes as a save into a buffer: a small save, one
// large enough for a block of the large-block keeper, one whose record outgrows its size at
// entry so that the block grows, and one that fails, which leaves the records empty. A
// large block goes back to the keeper with the records and the next save of that size
// writes into it again.
TEST_F(StreamTest, RecordsHoldWhatTheBufferSaveWrites) {
    constexpr size_t LARGE = size_t(5) << 20;
    for (size_t late : {size_t(0), size_t(10), LARGE, 3 * LARGE}) {
        SCOPED_TRACE(late);
        ObjectPointer<TestRecord> graph = MakeGraph();
        graph->Text.assign(late > 10 ? LARGE : 3, 'T');
        LateSizedRecord grown;
        grown.TextAfterRegistering = late;
        Stream stream(true);
        stream.Insert(graph);
        stream.Insert(&grown);
        const std::string expected = SaveToString(stream);
        ASSERT_GT(expected.size(), late);
        Stream::Records records;
        ASSERT_TRUE(stream.Save(records));
        EXPECT_EQ(records.View(), expected);
        const char* block = records.GetData();
        records.Reset();
        EXPECT_EQ(records.GetSize(), 0u);
        ASSERT_TRUE(stream.Save(records));
        EXPECT_EQ(records.View(), expected);
        if (expected.size() >= Platform::LARGE_BLOCK) EXPECT_EQ(records.GetData(), block);

        Stream::Records moved(std::move(records));
        EXPECT_EQ(records.GetData(), nullptr);
        EXPECT_EQ(moved.View(), expected);
    }
    LateSizedRecord shortOne;
    shortOne.TextAfterRegistering = LARGE;
    shortOne.Shortfall = 1;
    Stream stream(true);
    stream.Insert(&shortOne);
    Stream::Records records;
    {
        Stream other(true);
        other.Insert(&shortOne);
        shortOne.Shortfall = 0;
        ASSERT_TRUE(other.Save(records));
        shortOne.Shortfall = 1;
    }
    LogCapture log;
    EXPECT_FALSE(stream.Save(records));
    EXPECT_EQ(records.GetData(), nullptr);
    EXPECT_EQ(records.GetSize(), 0u);
    EXPECT_EQ(log.Count("do not fill"), 1);
}

// Records whose type names put the head of the record (the name's length and bytes) on
// either side of the block that a type keeps of it, and whose whole record is shorter or
// longer than that block.
#define QOR_NAMED_RECORD(classname, typeName) \
    class classname : public Object {         \
        QOR_DECLARE_RTTI                      \
    };                                        \
    QOR_IMPLEMENT_RTTI(classname, typeName, Object)
QOR_NAMED_RECORD(ShortTypeRecord, "QOR.S")
QOR_NAMED_RECORD(FullHeadRecord, "QOR.TypeNameOf28Characters__")
QOR_NAMED_RECORD(LongHeadRecord, "QOR.TypeNameOf29Characters___")
QOR_NAMED_RECORD(VeryLongTypeRecord, "QOR.ATypeNameLongerThanAnyBlockOfTheRecordHead")
#undef QOR_NAMED_RECORD

TEST_F(StreamTest, RecordsBeginWithTheirTypeNameWhateverItsLength) {
    ShortTypeRecord shortType;
    FullHeadRecord fullHead;
    LongHeadRecord longHead;
    VeryLongTypeRecord veryLong;
    for (Object* object :
         std::initializer_list<Object*>{&shortType, &fullHead, &longHead, &veryLong}) {
        const std::string type = object->GetType()->GetName();
        for (const char* name :
             {"", "n", "a name of twenty-two c", "a name longer than the block itself is"}) {
            SCOPED_TRACE(type + " / " + name);
            object->SetName(name);
            const std::string bytes = SaveObjects({object});
            std::string expected("\x01\x09\0\0\0Top Level", 14);
            const auto put = [&](uint32_t value) {
                expected.append(reinterpret_cast<const char*>(&value), 4);
            };
            put(uint32_t(type.size()));
            expected += type;
            put(1);
            put(uint32_t(std::strlen(name)));
            expected += name;
            put(0);
            EXPECT_EQ(bytes, expected);
            EXPECT_EQ(object->GetDiskUsed(StreamVersion()), expected.size() - 14);
        }
    }
}

// Streams alive at the same time each keep their own save order, whichever of them takes
// the list that an earlier stream on the thread let go.
TEST_F(StreamTest, StreamsAliveTogetherKeepTheirOwnSaveOrders) {
    const auto makeList = [](const char* prefix, int count) {
        ObjectPointer<TestRecord> root(new TestRecord(prefix));
        for (int i = 0; i < count; ++i) {
            root->Children.emplace_back(new TestRecord(prefix + std::to_string(i)));
        }
        return root;
    };
    const auto expectOrder = [](const Stream& stream, const TestRecord& root) {
        ASSERT_EQ(stream.GetOrderedQuantity(), int(root.Children.size()) + 1);
        EXPECT_EQ(stream.GetOrderedObject(0), &root);
        for (size_t i = 0; i < root.Children.size(); ++i) {
            ASSERT_EQ(stream.GetOrderedObject(int(i) + 1), root.Children[i].Get()) << i;
        }
    };
    ObjectPointer<TestRecord> large = makeList("a", 5000), small = makeList("b", 300),
                              other = makeList("c", 7000);
    {
        Stream warm;
        warm.Insert(large);
        ASSERT_FALSE(SaveToString(warm).empty());
    }
    auto first = std::make_unique<Stream>();
    first->Insert(small);
    const std::string smallBytes = SaveToString(*first);
    auto second = std::make_unique<Stream>();
    second->Insert(other);
    const std::string otherBytes = SaveToString(*second);
    expectOrder(*first, *small);
    expectOrder(*second, *other);
    first.reset();
    expectOrder(*second, *other);
    Stream third;
    third.Insert(small);
    EXPECT_EQ(SaveToString(third), smallBytes);
    expectOrder(third, *small);
    expectOrder(*second, *other);
    second.reset();
    Stream fourth;
    fourth.Insert(other);
    EXPECT_EQ(SaveToString(fourth), otherBytes);
    expectOrder(fourth, *other);
}

TEST_F(StreamTest, ProgressPhases) {
    // About 50 records of 1% each: a step report at every 2% advance.
    std::vector<ObjectPointer<Object>> held;
    Stream saver;
    for (int i = 0; i < 50; ++i) {
        held.emplace_back(new TestRecord(std::to_string(i)));
        saver.Insert(held.back());
    }
    const std::string bytes = SaveToString(saver);
    static std::vector<int> phases;
    phases.clear();
    System::SetProgressCallback([](void*, double, double, int phase) { phases.push_back(phase); },
                                nullptr);
    {
        Stream loader;
        ASSERT_TRUE(loader.Load(bytes.data(), uint32_t(bytes.size())));
    }
    System::SetProgressCallback(nullptr, nullptr);
    ASSERT_GE(phases.size(), 3u);
    EXPECT_EQ(phases.front(), 3);
    EXPECT_EQ(phases.back(), 5);
    const auto steps = std::count(phases.begin(), phases.end(), 4);
    EXPECT_GE(steps, 20);
    EXPECT_LE(steps, 49);
    EXPECT_EQ(std::count(phases.begin(), phases.end(), 3), 1);
}

TEST_F(StreamTest, ProgressStepsAtEveryRecordWhereThePercentageAdvancedByTwo) {
    // Records of one size, so that each record's first byte is known: a step is reported at
    // the first record at which trunc(100 f) - trunc(100 last) >= 2 (single precision),
    // f being the fraction read.
    for (uint32_t count : {7u, 333u, 20011u}) {
        SCOPED_TRACE(count);
        ::QOR::Test::RecordBytes bytes;
        bytes.U8(1);
        for (uint32_t i = 0; i < count; ++i) bytes.ObjectHeader("QOR.Controller", int32_t(i + 1));
        const uint32_t size = uint32_t(bytes.data.size());
        const uint32_t record = (size - 1) / count;
        std::vector<double> expected;
        float last = 1.0f / float(size);
        for (uint32_t position = 1; position < size; position += record) {
            const float fraction = float(position) / float(size);
            if (std::trunc(100.0f * fraction) - std::trunc(100.0f * last) >= 2.0f) {
                expected.push_back(position);
                last = fraction;
            }
        }
        static std::vector<double> steps;
        steps.clear();
        System::SetProgressCallback(
            [](void*, double position, double, int phase) {
                if (phase == 4) steps.push_back(position);
            },
            nullptr);
        {
            Stream loader;
            ASSERT_TRUE(loader.Load(bytes.data.data(), size));
            std::vector<ObjectPointer<Object>> held;
            for (int i = 0; i < loader.GetOrderedQuantity(); ++i) {
                held.emplace_back(loader.GetOrderedObject(i));
            }
        }
        System::SetProgressCallback(nullptr, nullptr);
        EXPECT_EQ(steps, expected);
    }
}

TEST_F(StreamTest, LoadNeedsTheFactoryRegistry) {
    // Simulate the time after shut-down: no registry.
    StringHashTable<FactoryFunction>* registry = Object::GetFactoryRegistry();
    ASSERT_NE(registry, nullptr);
    std::vector<std::pair<std::string, FactoryFunction>> saved;
    std::string key;
    for (FactoryFunction* f = registry->GetFirst(&key); f; f = registry->GetNext(&key))
        saved.emplace_back(key, *f);
    Object::TerminateFactory();
    {
        LogCapture log;
        Stream loader;
        const char data[1] = {1};
        EXPECT_FALSE(loader.Load(data, 1));
        EXPECT_EQ(log.Count("no factory registry"), 1);
    }
    for (const auto& [name, factory] : saved) Object::InsertFactory(name, factory);
    EXPECT_EQ(Object::GetFactoryRegistry()->GetQuantity(), int(saved.size()));
}

// ---- Every class in the factory table -------------------------------------------------

ObjectPointer<TestRecord> MakeEmptyRecord() { return new TestRecord; }
[[maybe_unused]] const bool TEST_RECORD_SAMPLE =
    Test::RegisterStreamSample<TestRecord>(&MakeEmptyRecord, &MakeGraph);

QOR_STREAM_SAMPLE(TestController) { object.SetName("controller"); }

TEST_F(StreamTest, EveryStreamableClassSizesItsRecordAndLoadsItBack) {
    ::QOR::Test::ExpectEveryStreamableClassSizesAndReloads();
}

}  // namespace
}  // namespace QOR
