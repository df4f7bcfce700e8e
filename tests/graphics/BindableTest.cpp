// Per-renderer resource bindings: the entry queries and updates of Bindable, and the load,
// share and release protocol between resources and two recording renderers that share
// device objects (a master and a window renderer).
#include "graphics/Bindable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/Attributes.h"
#include "graphics/IndexBuffer.h"
#include "graphics/Texture.h"
#include "graphics/VertexBuffer.h"
#include "graphics/VertexProgram.h"
#include "support/RecordingRenderer.h"

namespace QOR {
namespace {

using Test::RecordingRenderer;
using Lines = std::vector<std::string>;

constexpr BindableRelease RELEASE_TEXTURE = &Renderer::ReleaseTexture;

Attributes PositionLayout() {
    Attributes layout;
    layout.SetPChannels(3);
    return layout;
}

std::vector<ResourceId> Identifiers(const Bindable& b) {
    std::vector<ResourceId> ids;
    for (int i = 0; i < b.GetEntryQuantity(); ++i) ids.push_back(b.GetEntry(i).identifier);
    return ids;
}

// ---- The record --------------------------------------------------------------------------

TEST(Bindable, EmptyRecordAnswersNoneAndReleasesNothing) {
    RecordingRenderer a;
    Bindable b;
    bool flag = false;
    EXPECT_EQ(b.FindIdentifier(&a, BQ_LOAD, flag), 0u);
    EXPECT_TRUE(flag);
    EXPECT_EQ(b.GetIdentifierAt(-1, nullptr), 0u);
    b.Release(&a);
    b.Release();
    EXPECT_TRUE(a.Log.empty());
    EXPECT_TRUE(a.GetBoundResources().empty());
}

TEST(Bindable, QueriesTakeTheRenderersFirstEntry) {
    RecordingRenderer a, b, c(&a);  // c shares a's device objects
    Bindable bindable;
    bindable.AddIdentifier(&a, RELEASE_TEXTURE, 5, true);
    bindable.AddIdentifier(&b, RELEASE_TEXTURE, 7, true);
    bindable.AddIdentifier(&a, RELEASE_TEXTURE, 9, true);

    struct Case {
        Renderer* renderer;
        int query;
        ResourceId identifier;
        bool flagBefore, flagAfter;
    };
    const Case cases[] = {
        {&a, BQ_LOAD, 5, true, false},     // someone holds it
        {&c, BQ_LOAD, 0, true, false},     // held, but not by c
        {&a, BQ_RELEASE, 5, false, true},  // nobody else carries 5
        {&b, BQ_RELEASE, 7, false, true},
        {&c, BQ_RELEASE, 0, true, false},  // no entry: flag cleared
        {&b, BQ_LOOKUP, 7, true, true},    // flag untouched
        {&a, 3, 0, true, true},            // unknown query: flag untouched
        {&a, -1, 0, false, false},
    };
    for (const Case& k : cases) {
        bool flag = k.flagBefore;
        EXPECT_EQ(bindable.FindIdentifier(k.renderer, k.query, flag), k.identifier) << k.query;
        EXPECT_EQ(flag, k.flagAfter) << k.query;
    }
    // A shared identifier makes neither holder the last one; the same number on another
    // device is another object.
    bindable.AddIdentifier(&b, RELEASE_TEXTURE, 5, true);
    bool last = false;
    EXPECT_EQ(bindable.FindIdentifier(&a, BQ_RELEASE, last), 5u);
    EXPECT_TRUE(last);
    bindable.AddIdentifier(&c, RELEASE_TEXTURE, 5, false);
    last = true;
    EXPECT_EQ(bindable.FindIdentifier(&a, BQ_RELEASE, last), 5u);
    EXPECT_FALSE(last);
    EXPECT_EQ(bindable.GetSharedIdentifier(&c), 5u);
    EXPECT_EQ(bindable.GetSharedIdentifier(&b), 7u);

    EXPECT_EQ(bindable.GetIdentifierAt(-1, nullptr), 5u);
    EXPECT_EQ(bindable.GetIdentifierAt(0, &b), 0u);  // entry 0 belongs to a
    EXPECT_EQ(bindable.GetIdentifierAt(1, &b), 7u);
    EXPECT_EQ(bindable.GetIdentifierAt(4, &a), 0u);  // past the end
    bindable.Release();
}

TEST(Bindable, RemoveMovesTheLastEntryAndKeepsBoundSetsCurrent) {
    RecordingRenderer a, b;
    Bindable bindable;
    bindable.AddIdentifier(&a, RELEASE_TEXTURE, 1, true);
    bindable.AddIdentifier(&b, RELEASE_TEXTURE, 2, true);
    bindable.AddIdentifier(&a, RELEASE_TEXTURE, 3, true);
    EXPECT_EQ(a.GetBoundResources().count(&bindable), 1u);

    bindable.RemoveIdentifier(&b, 3);  // no entry of b carries 3: nothing changes
    EXPECT_EQ(Identifiers(bindable), (std::vector<ResourceId>{1, 2, 3}));
    EXPECT_EQ(b.GetBoundResources().count(&bindable), 1u);

    bindable.RemoveIdentifier(&a, 1);
    EXPECT_EQ(Identifiers(bindable), (std::vector<ResourceId>{3, 2}));
    EXPECT_EQ(a.GetBoundResources().count(&bindable), 1u);  // still holds 3
    bindable.RemoveIdentifier(&b, 2);
    EXPECT_EQ(b.GetBoundResources().count(&bindable), 0u);
    bindable.RemoveIdentifier(&a, 3);
    EXPECT_TRUE(a.GetBoundResources().empty());
}

TEST(Bindable, ReleaseOfOneRendererRemovesAllOfItsEntries) {
    RecordingRenderer a, b;
    Bindable bindable;
    bindable.AddIdentifier(&a, RELEASE_TEXTURE, 1, true);
    bindable.AddIdentifier(&b, RELEASE_TEXTURE, 2, true);
    bindable.AddIdentifier(&a, RELEASE_TEXTURE, 3, true);

    bindable.Release(&a);
    // Each call releases a's first entry, whichever entry of a was visited.
    EXPECT_EQ(a.Log, (Lines{"ForgetTexture 1", "OnReleaseTexture 1", "ForgetTexture 3",
                            "OnReleaseTexture 3"}));
    EXPECT_EQ(Identifiers(bindable), (std::vector<ResourceId>{2}));
    EXPECT_EQ(a.GetBoundResources().count(&bindable), 0u);
    EXPECT_EQ(b.GetBoundResources().count(&bindable), 1u);
    EXPECT_TRUE(b.Log.empty());
    bindable.Release();
    EXPECT_EQ(b.Log, (Lines{"ForgetTexture 2", "OnReleaseTexture 2"}));
}

// Entries of identifier 0 are released by no renderer operation; both forms of Release
// still end, without asking the device to free anything.
TEST(Bindable, EntriesWithoutIdentifierCannotMakeReleaseLoop) {
    RecordingRenderer a, b;
    {
        Bindable bindable;
        bindable.AddIdentifier(&a, RELEASE_TEXTURE, 0, true);
        bindable.AddIdentifier(&b, RELEASE_TEXTURE, 4, true);
        bindable.AddIdentifier(&a, nullptr, 0, true);
        bindable.Release(&a);
        EXPECT_EQ(Identifiers(bindable), (std::vector<ResourceId>{4}));
        bindable.AddIdentifier(&a, RELEASE_TEXTURE, 0, true);
        bindable.Release();
        EXPECT_EQ(bindable.GetEntryQuantity(), 0);
    }
    EXPECT_EQ(a.Log, Lines{});
    EXPECT_EQ(b.Log, (Lines{"ForgetTexture 4", "OnReleaseTexture 4"}));
    EXPECT_TRUE(a.GetBoundResources().empty());
    EXPECT_TRUE(b.GetBoundResources().empty());
}

// ---- The protocol on two renderers -------------------------------------------------------

class ResourceProtocol : public testing::Test {
protected:
    // The window renderer shares the master's device objects.
    RecordingRenderer master;
    RecordingRenderer window{&master};
    Attributes layout = PositionLayout();
};

TEST_F(ResourceProtocol, LoadsOnFirstUseAndSharesOneDeviceObject) {
    auto* buffer = new VertexBuffer(layout, 3);
    ObjectPointer<VertexBuffer> hold(buffer);

    master.LoadVertexBuffer(layout, layout, buffer);
    master.LoadVertexBuffer(layout, layout, buffer);
    EXPECT_EQ(master.Log, Lines{"OnLoadVertexBuffer 1"});

    window.NextIdentifier = 50;
    window.LoadVertexBuffer(layout, layout, buffer);
    EXPECT_TRUE(window.Log.empty());  // took over the master's identifier
    ASSERT_EQ(buffer->GetEntryQuantity(), 2);
    EXPECT_TRUE(buffer->GetEntry(0).owner);
    EXPECT_FALSE(buffer->GetEntry(1).owner);
    EXPECT_EQ(buffer->GetIdentifier(&window), 1u);

    // The first holder forgets but keeps the device object; the last one frees it.
    master.ReleaseVertexBuffer(buffer);
    EXPECT_EQ(master.Log, (Lines{"OnLoadVertexBuffer 1", "ForgetVertexBuffer 1"}));
    window.ReleaseVertexBuffer(buffer);
    EXPECT_EQ(window.Log, (Lines{"ForgetVertexBuffer 1", "OnReleaseVertexBuffer delete 1"}));
    EXPECT_EQ(buffer->GetEntryQuantity(), 0);
    EXPECT_TRUE(master.GetBoundResources().empty());
    EXPECT_TRUE(window.GetBoundResources().empty());

    // Releasing what this renderer does not hold does nothing.
    master.Clear();
    master.ReleaseVertexBuffer(buffer);
    master.ReleaseVertexBuffer(nullptr);
    master.LoadVertexBuffer(layout, layout, nullptr);
    EXPECT_TRUE(master.Log.empty());
}

TEST_F(ResourceProtocol, RenderersOfAnotherDeviceMakeTheirOwnObject) {
    // A renderer of a device (or back end) of its own understands none of the master's
    // identifiers, even when they happen to be equal to its own.
    RecordingRenderer other;
    auto* buffer = new VertexBuffer(layout, 3);
    ObjectPointer<VertexBuffer> hold(buffer);
    master.LoadVertexBuffer(layout, layout, buffer);
    other.LoadVertexBuffer(layout, layout, buffer);
    EXPECT_EQ(other.Log, Lines{"OnLoadVertexBuffer 1"}) << "its own object, also numbered 1";
    window.LoadVertexBuffer(layout, layout, buffer);
    EXPECT_TRUE(window.Log.empty()) << "the window shares the master's";
    ASSERT_EQ(buffer->GetEntryQuantity(), 3);
    EXPECT_TRUE(buffer->GetEntry(1).owner);
    EXPECT_FALSE(buffer->GetEntry(2).owner);

    // Each device frees its own object when its last holder lets go.
    other.ReleaseVertexBuffer(buffer);
    EXPECT_EQ(other.Log, (Lines{"OnLoadVertexBuffer 1", "ForgetVertexBuffer 1",
                                "OnReleaseVertexBuffer delete 1"}));
    master.ReleaseVertexBuffer(buffer);
    EXPECT_EQ(master.Log, (Lines{"OnLoadVertexBuffer 1", "ForgetVertexBuffer 1"}));
    window.ReleaseVertexBuffer(buffer);
    EXPECT_EQ(window.Log, (Lines{"ForgetVertexBuffer 1", "OnReleaseVertexBuffer delete 1"}));
    EXPECT_EQ(buffer->GetEntryQuantity(), 0);
}

TEST_F(ResourceProtocol, DyingResourceReleasesOnEveryRenderer) {
    auto* indices = new IndexBuffer(6);
    ObjectPointer<IndexBuffer> hold(indices);
    window.EnableIndexBuffer(indices);  // the window creates this one
    master.LoadIndexBuffer(indices);
    EXPECT_EQ(window.Log, (Lines{"OnLoadIndexBuffer 1", "OnEnableIndexBuffer 1"}));
    EXPECT_TRUE(master.Log.empty());

    hold = nullptr;  // the buffer dies
    EXPECT_EQ(window.Log.back(), "ForgetIndexBuffer 1");
    EXPECT_EQ(master.Log, (Lines{"ForgetIndexBuffer 1", "OnReleaseIndexBuffer 1"}));
    EXPECT_TRUE(master.GetBoundResources().empty());
    EXPECT_TRUE(window.GetBoundResources().empty());
}

TEST(ResourceProtocolTeardown, DyingRendererReleasesEverythingItStillHolds) {
    Attributes layout = PositionLayout();
    RecordingRenderer master;
    ObjectPointer<VertexBuffer> shared(new VertexBuffer(layout, 2));
    ObjectPointer<IndexBuffer> own(new IndexBuffer(3));
    ObjectPointer<VertexProgram> program(new VertexProgram);
    {
        RecordingRenderer window(&master);
        master.LoadVertexBuffer(layout, layout, shared.Get());
        window.LoadVertexBuffer(layout, layout, shared.Get());
        window.LoadIndexBuffer(own.Get());
        window.LoadVertexProgram(program.Get());
        EXPECT_EQ(window.GetBoundResources().size(), 3u);
        window.Clear();
        EXPECT_TRUE(window.ReleaseAll());
        EXPECT_TRUE(window.GetBoundResources().empty());
        // Forgets the shared buffer without freeing it; frees its own two.
        EXPECT_EQ(window.Count("ForgetVertexBuffer 1"), 1);
        EXPECT_EQ(window.Count("OnReleaseVertexBuffer delete 1"), 0);
        EXPECT_EQ(window.Count("OnReleaseIndexBuffer 1"), 1);
        EXPECT_EQ(window.Count("OnReleaseVertexProgram 2"), 1);
        window.LoadIndexBuffer(own.Get());  // loaded again, then torn down with the window
    }
    EXPECT_EQ(own->GetEntryQuantity(), 0);
    EXPECT_EQ(program->GetEntryQuantity(), 0);
    ASSERT_EQ(shared->GetEntryQuantity(), 1);
    EXPECT_EQ(shared->GetIdentifier(&master), 1u);

    master.Clear();
    shared = nullptr;  // the master is now the last holder
    EXPECT_EQ(master.Log, (Lines{"ForgetVertexBuffer 1", "OnReleaseVertexBuffer delete 1"}));
}

TEST_F(ResourceProtocol, RefusedProgramIsLoadedAgainNextTime) {
    ObjectPointer<VertexProgram> program(new VertexProgram);
    master.ProgramLoadsSucceed = false;
    master.LoadVertexProgram(program.Get());
    EXPECT_EQ(program->GetEntryQuantity(), 0);
    master.ProgramLoadsSucceed = true;
    master.LoadPixelProgram(program.Get());
    EXPECT_EQ(master.Log, (Lines{"OnLoadVertexProgram refused", "OnLoadPixelProgram 1"}));
    program = nullptr;
    EXPECT_EQ(master.Log.back(), "OnReleasePixelProgram 1");
}

TEST_F(ResourceProtocol, DeviceObjectOfZeroIsNotRecorded) {
    ObjectPointer<VertexBuffer> buffer(new VertexBuffer(layout, 1));
    master.ReportZeroIdentifiers = true;
    master.LoadVertexBuffer(layout, layout, buffer.Get());
    master.LoadVertexBuffer(layout, layout, buffer.Get());
    EXPECT_EQ(master.Count("OnLoadVertexBuffer 0"), 2);  // asked again, never recorded
    EXPECT_EQ(buffer->GetEntryQuantity(), 0);
    EXPECT_TRUE(master.GetBoundResources().empty());
}

TEST_F(ResourceProtocol, TextureWithReplacedImageIsLoadedAgain) {
    ObjectPointer<Texture> texture(new Texture("tex"));
    master.EnableTexture(texture.Get());
    master.EnableTexture(texture.Get());
    EXPECT_EQ(master.Count("OnLoadTexture 1"), 1);
    EXPECT_EQ(master.Count("OnEnableTexture 1"), 2);
    window.LoadTexture(texture.Get());
    EXPECT_TRUE(window.Log.empty());

    // A replaced image is uploaded anew by each renderer that loads it.
    texture->SetImageReplaced(true);
    master.LoadTexture(texture.Get());
    EXPECT_EQ(master.Count("OnLoadTexture 2"), 1);
    texture->SetImageReplaced(false);
    texture = nullptr;
    EXPECT_TRUE(master.GetBoundResources().empty());
    EXPECT_TRUE(window.GetBoundResources().empty());
}

}  // namespace
}  // namespace QOR
