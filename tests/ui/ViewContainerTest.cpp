/*
 * Checks how a container of views keeps its children: entries ordered by title, equal titles
 * allowed, each entry holding one reference to its child. A child is asked before it is entered
 * and may refuse; on removal it is asked to terminate if the caller wants that, then to detach,
 * and only then does its entry go. The test views write these calls and their own deletion to a
 * shared journal, which a test clears just before the step it measures. The later tests nest views
 * inside views and windows, where search order, retitling and parent links come into play.
 */
#include "ui/ViewContainer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "object/ObjectPointer.h"
#include "support/RecordingWindowSystem.h"
#include "support/ToolkitTestSupport.h"

namespace QOR {
namespace {

using QOR::Test::Journal;
using QOR::Test::TestView;

// The titles of the children in walk order.
std::vector<std::string> Titles(ViewContainer& container) {
    std::vector<std::string> titles;
    for (const auto& entry : container.GetChildren()) titles.push_back(entry.first);
    return titles;
}

class ViewContainerTest : public testing::Test {
protected:
    // The journal outlives a single test, so entries left by an earlier one would otherwise show
    // up in the comparisons.
    void SetUp() override { Journal().clear(); }

    // A child that only the container will hold.
    TestView* Add(ViewContainer& container, const std::string& title) {
        // The new child starts without an owner and gets its only reference from the container's
        // entry. The returned pointer is therefore good only while that entry exists, unless the
        // test takes a reference of its own.
        auto* child = new TestView(title);
        EXPECT_TRUE(container.AddChild(child));
        return child;
    }

    ObjectPointer<ViewContainer> container = new ViewContainer;
};

TEST_F(ViewContainerTest, ChildrenComeInTitleOrderOfUnsignedBytes) {
    struct Case {
        std::vector<std::string> added;
        std::vector<std::string> order;
    };
    // The first byte of the accented title is 0xC3, which is 195 unsigned and so comes after 'z'
    // at 122. Compared as a signed char it would be -61 and sort before every letter.
    const Case cases[] = {
        {{"b", "a", "B"}, {"B", "a", "b"}},                                // upper case first
        {{"ab", "b", "a"}, {"a", "ab", "b"}},                              // a prefix sorts first
        {{"\xC3\xA9t\xC3\xA9", "z", ""}, {"", "z", "\xC3\xA9t\xC3\xA9"}},  // bytes above 127 last
    };
    for (const Case& c : cases) {
        ObjectPointer<ViewContainer> box = new ViewContainer;
        for (const std::string& title : c.added) Add(*box, title);
        EXPECT_EQ(Titles(*box), c.order);
    }
}

TEST_F(ViewContainerTest, EqualTitlesKeepTheirOrderAndAreRemovedOneByOne) {
    TestView* first = Add(*container, "same");
    TestView* second = Add(*container, "same");
    Add(*container, "other");
    // These references keep both views alive after their entries go; without them the later calls
    // that pass first and second would use deleted objects.
    ObjectPointer<View> keepFirst = first, keepSecond = second;

    auto range = container->GetChildren().equal_range("same");
    ASSERT_EQ(std::distance(range.first, range.second), 2);
    EXPECT_EQ(range.first->second.Get(), first);
    EXPECT_EQ(std::next(range.first)->second.Get(), second);
    EXPECT_EQ(container->GetChild("same"), first);

    EXPECT_TRUE(container->RemoveChild(second, false)) << "the second, by identity";
    EXPECT_TRUE(container->HasChild(first));
    EXPECT_FALSE(container->HasChild(second));

    // The new child is entered behind first, which is now the only other "same". Removal by title
    // therefore takes first, and "other" and the new child remain, which makes two.
    Add(*container, "same");
    EXPECT_TRUE(container->RemoveChild(std::string("same"), false)) << "the first entered";
    EXPECT_FALSE(container->HasChild(first));
    EXPECT_EQ(container->GetChildQuantity(), 2);
    EXPECT_FALSE(container->RemoveChild(std::string("missing"), false));
    // The cast selects the overload that takes a view rather than a title.
    EXPECT_FALSE(container->RemoveChild(static_cast<View*>(nullptr), false));
    EXPECT_FALSE(container->RemoveChild(first, false)) << "no longer a child";
}

TEST_F(ViewContainerTest, ARefusedChildIsNotEnteredAndKeepsItsReferences) {
    // The pointer held here is the one reference counted below. A count still at 1 after the
    // refusal shows that the failed attempt left none behind.
    ObjectPointer<TestView> child = new TestView("refuses");
    child->initializeAnswer = false;
    EXPECT_FALSE(container->AddChild(child));
    EXPECT_FALSE(container->AddChild(nullptr));
    EXPECT_EQ(child->GetReferences(), 1);
    EXPECT_EQ(container->GetChildQuantity(), 0);

    child->initializeAnswer = true;
    EXPECT_TRUE(container->AddChild(child));
    EXPECT_EQ(child->GetReferences(), 2) << "one reference per entry";
    EXPECT_EQ(child->GetParent(), nullptr) << "the container sets no parent link";
}

TEST_F(ViewContainerTest, RemovalAsksTerminationThenDetachmentAndReleasesTheEntry) {
    // The three flags choose whether termination is asked for and how the child answers each
    // question. In the "kept" cases terminateAnswer has no effect, because OnTerminate isn't
    // called.
    struct Case {
        const char* name;
        bool terminate, terminateAnswer, detachAnswer;
        bool removed;
        std::vector<std::string> journal;
    };
    const Case cases[] = {
        {"terminated", true, true, true, true, {"v:OnTerminate", "v:DetachFromParent", "v:~"}},
        {"kept", false, true, true, true, {"v:DetachFromParent", "v:~"}},
        {"refuses to terminate", true, false, true, false, {"v:OnTerminate"}},
        {"refuses to detach", true, true, false, false, {"v:OnTerminate", "v:DetachFromParent"}},
        {"refuses to detach, kept", false, true, false, false, {"v:DetachFromParent"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectPointer<ViewContainer> box = new ViewContainer;
        TestView* child = Add(*box, "v");
        child->terminateAnswer = c.terminateAnswer;
        child->detachAnswer = c.detachAnswer;
        // Cleared after the child is added, so that only the calls made by the removal are
        // compared.
        Journal().clear();
        // After a successful removal child points to a deleted view, so the checks that follow ask
        // only the box and the journal. A refusal to detach keeps the entry even though
        // OnTerminate has already run.
        EXPECT_EQ(box->RemoveChild(child, c.terminate), c.removed);
        EXPECT_EQ(Journal(), c.journal) << "a child nobody else holds is deleted with its entry";
        EXPECT_EQ(box->GetChildQuantity(), c.removed ? 0 : 1);
    }
}

TEST_F(ViewContainerTest, RemoveAllChildrenStopsAtTheFirstRefusal) {
    Add(*container, "a");
    // Children are removed in title order: "a" is gone by the time "b" refuses, and "c" is never
    // reached. The removal isn't undone, so a false result can leave the container partly emptied.
    Add(*container, "b")->terminateAnswer = false;
    Add(*container, "c");
    EXPECT_FALSE(container->RemoveAllChildren(true));
    EXPECT_EQ(Titles(*container), (std::vector<std::string>{"b", "c"}));

    EXPECT_TRUE(container->RemoveAllChildren(false)) << "removed without being asked";
    EXPECT_EQ(container->GetChildQuantity(), 0);
    EXPECT_TRUE(container->RemoveAllChildren(true)) << "nothing to remove";
}

TEST_F(ViewContainerTest, AChildThatRemovesItselfWhileTerminatingEndsTheRemovalCleanly) {
    Add(*container, "v");
    ViewContainer* parent = container.Get();
    struct SelfRemoving : TestView {
        using TestView::TestView;
        ViewContainer* parent = nullptr;
        bool OnTerminate() override {
            // Passing false matters here: asking for termination again would re-enter this method
            // without end. The override doesn't call the base method, which is why the journal
            // below has no "w:OnTerminate".
            parent->RemoveChild(this, false);
            return true;
        }
    };
    auto* selfRemoving = new SelfRemoving("w");
    selfRemoving->parent = parent;
    ASSERT_TRUE(parent->AddChild(selfRemoving));
    Journal().clear();
    // False here doesn't mean that the child is still entered; the inner call has removed it, and
    // the outer one finds no entry left to remove.
    EXPECT_FALSE(parent->RemoveChild(selfRemoving, true)) << "its entry went meanwhile";
    EXPECT_EQ(Journal(), (std::vector<std::string>{"w:DetachFromParent", "w:~"}))
        << "detached once, by the inner removal";
    EXPECT_EQ(Titles(*parent), std::vector<std::string>{"v"});
}

TEST_F(ViewContainerTest, GetNextChildVisitsEveryEntryOnce) {
    EXPECT_EQ(container->GetNextChild(nullptr), nullptr) << "empty";
    TestView* a = Add(*container, "a");
    TestView* b1 = Add(*container, "b");
    TestView* b2 = Add(*container, "b");
    std::vector<View*> visited;
    // A null argument asks for the first child, and null comes back after the last. With two
    // children titled "b", a step that went by title alone would keep returning to b1 and never
    // end.
    for (View* child = container->GetNextChild(nullptr); child;
         child = container->GetNextChild(child)) {
        visited.push_back(child);
    }
    EXPECT_EQ(visited, (std::vector<View*>{a, b1, b2}));
    // It has the same title as a real child, so the null result shows that the lookup goes by
    // identity.
    ObjectPointer<TestView> stranger = new TestView("a");
    EXPECT_EQ(container->GetNextChild(stranger), nullptr) << "not a child";
}

TEST_F(ViewContainerTest, GetChildSearchesDirectChildrenFirstThenDepthFirst) {
    // The tree becomes a > target > deep beside z > deep. The first "deep" lies three levels down
    // and the second only two, so a search level by level would find the wrong one.
    View* early = Add(*container, "a");
    auto* grandchild = new TestView("target");
    ASSERT_TRUE(early->AddChild(grandchild));
    auto* deep = new TestView("deep");
    ASSERT_TRUE(grandchild->AddChild(deep));
    auto* later = new TestView("z");
    ASSERT_TRUE(container->AddChild(later));
    auto* other = new TestView("deep");
    ASSERT_TRUE(later->AddChild(other));

    EXPECT_EQ(container->GetChild("target"), grandchild);
    EXPECT_EQ(container->GetChild("deep"), deep) << "depth first, in title order";
    EXPECT_EQ(container->GetChild("missing"), nullptr);

    TestView* direct = Add(*container, "target");
    EXPECT_EQ(container->GetChild("target"), direct) << "a direct child before a grandchild";
    EXPECT_FALSE(container->HasChild(grandchild));
    EXPECT_TRUE(early->HasChild(grandchild));
}

TEST_F(ViewContainerTest, ARetitledChildMovesToItsNewTitle) {
    // Declared before the window so that it is destroyed after it.
    QOR::Test::RecordingWindowSystem windowSystem;
    ObjectPointer<QOR::Test::TestWindow> window = new QOR::Test::TestWindow;
    auto* child = new TestView("b", window.Get());
    ASSERT_TRUE(window->AddChild(child));
    Add(*window, "a");
    Add(*window, "c");
    // Compared after the retitling: moving the entry to another key must neither add a reference
    // nor drop one.
    const int references = child->GetReferences();

    child->SetTitle("d");
    EXPECT_EQ(child->GetName(), "d");
    EXPECT_EQ(window->GetChild("d"), child);
    EXPECT_EQ(window->GetChild("b"), nullptr);
    EXPECT_EQ(Titles(*window), (std::vector<std::string>{"a", "c", "d"}));
    EXPECT_EQ(child->GetReferences(), references);

    // This child is entered in a view and not in the window, so its new title has to reorder that
    // view's entries and leave the window's alone.
    auto* grandchild = new TestView("x");
    ASSERT_TRUE(child->AddChild(grandchild));
    EXPECT_EQ(grandchild->GetParent(), child);
    grandchild->SetTitle("0");
    EXPECT_EQ(Titles(*child), std::vector<std::string>{"0"}) << "retitled by its parent view";
    window->RetitleChild(nullptr, "e");
    window->RetitleChild(grandchild, "e");
    EXPECT_EQ(Titles(*window), (std::vector<std::string>{"a", "c", "d"})) << "not its child";
}

TEST_F(ViewContainerTest, ViewsTakeOnlyChildrenWithoutAParent) {
    ObjectPointer<TestView> first = new TestView("first");
    ObjectPointer<TestView> second = new TestView("second");
    auto* child = new TestView("child");
    ASSERT_TRUE(first->AddChild(child));
    EXPECT_FALSE(second->AddChild(child));
    EXPECT_EQ(child->GetParent(), first.Get());
    // The entry in first holds the only other reference. Without this one the removal would delete
    // the child before it could be added to second.
    ObjectPointer<TestView> keep = child;
    EXPECT_TRUE(first->RemoveChild(child, false));
    EXPECT_EQ(child->GetParent(), nullptr) << "detached from its parent";
    EXPECT_TRUE(second->AddChild(child));
    EXPECT_EQ(child->GetParent(), second.Get());
}

}  // namespace
}  // namespace QOR
