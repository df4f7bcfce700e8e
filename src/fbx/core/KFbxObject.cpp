#include "fbx/core/KFbxObject.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "fbx/animation/KFbxAnimLayer.h"
#include "fbx/core/KFbxClassDefaults.h"
#include "fbx/core/KFbxConnectionPoint.h"
#include "fbx/core/KFbxMessage.h"
#include "fbx/core/KFbxMessageEmitter.h"
#include "fbx/core/KFbxSdkManager.h"
#include "fbx/core/KFbxValueCode.h"
#include "fbx/core/PropertyPage.h"
#include "fbx/scene/KFbxScene.h"
#include "fbx/scene/KFbxSceneTeardown.h"

namespace QOR::Fbx {

namespace {

std::atomic<int> gNextUniqueId{0};

// Documents hold documents, so a walk up is bounded by the objects alive; this bounds a loop.
constexpr int MAX_DOCUMENT_DEPTH = 1 << 16;

const KFbxClassId& DocumentClass() { return KFbxDocument::ClassId; }

// Up to this many destinations, the first of a class is looked for along the list itself.
constexpr int FEW_DESTINATIONS = 8;

// KFbxProperty::GetConnectionPoint and the owner of a point, read in place: the walks of an
// object's links below ask them at each link.
KFbxConnectionPoint* PointOf(const KFbxProperty& property) {
    if (!property.IsValid()) return nullptr;
    PropertyConnections* connections = property.GetPage()->GetOwnConnections(property.GetId());
    return connections ? &connections->mPoint : nullptr;
}

// The object that owns the page of the point's property; NULL without one.
KFbxObject* OwnerOf(const KFbxConnectionPoint* point) {
    const PropertyConnections* record = point ? point->GetOwner() : nullptr;
    return record && record->mPage ? record->mPage->GetOwner() : nullptr;
}

// The first destination object of the class, as the class's view of the root lists it. An
// object asks for its document or scene once or twice in its life, mostly with one or two
// destinations: a view made for that (and kept up to date until the object goes) would cost
// more than the walk. A kept view answers; a long list gets its view.
KFbxObject* FirstDestinationOfClass(const KFbxProperty& root, const KFbxClassId& classId) {
    const KFbxConnectionPoint* point = PointOf(root);
    if (!point || !classId.IsValid()) return nullptr;
    const int count = point->GetDstCount();
    if (count > FEW_DESTINATIONS || point->FindSubPointByKey(classId.GetInfo()))
        return root.GetDstObject(classId, 0);
    for (int i = 0; i < count; ++i) {
        const KFbxConnectionPoint* link = point->GetDst(i);
        const PropertyConnections* destination = link ? link->GetOwner() : nullptr;
        if (!destination || destination->mId != 0 || !destination->mPage) continue;
        KFbxObject* owner = destination->mPage->GetOwner();
        if (owner && owner->IsRuntimeKindOf(classId)) return owner;
    }
    return nullptr;
}

// Runs the class's CreateProperties over the object's page, a fresh instance of the class page
// kept aside (which read with classEdits), with the writes' events noted or held back as notes
// says, and the writes of the values the class page holds keeping no copy. Answers whether the
// page and the class page end as they were.
bool BuildOverKeptPage(KFbxObject& object, PropertyPage& page, uint64_t classEdits, bool forceSet,
                       KFbxEventNotes& notes, bool& result) {
    KFbxEventNotes* const outer = gFbxEventNotes;
    gFbxEventNotes = &notes;
    page.SetFoldingIntoParent(true);
    result = object.CreateProperties(forceSet);
    page.SetFoldingIntoParent(false);
    gFbxEventNotes = outer;
    return page.GetLocalEntryCount() == 0 && page.GetParent()->GetEditCount() == classEdits;
}

// The first object of the class over the class page kept aside writes every default again,
// over the same values. When that left both pages as they were for an earlier object of the
// type, over the class page as it reads now, the object only finds its properties (what those
// writes would have told it held back) and is told the events that the writes told the
// earlier one. Should the finding leave a trace, the defaults are written as always. An object
// whose events only count is not told them: plainWrites receives the writes, each a change.
bool RebuildProperties(KFbxObject& object, const KFbxClassId& classId, PropertyPage& page,
                       int& plainWrites) {
    bool result = false;
    uint64_t classEdits = page.GetParent()->GetEditCount();
    int writes = 0;
    if (const std::vector<KFbxNotedEvent>* events =
            KFbxFindRebuildEvents(classId, typeid(object), classEdits, &writes)) {
        KFbxEventNotes held{&object, true, {}};
        if (BuildOverKeptPage(object, page, classEdits, false, held, result)) {
            // Without a handler and with events that do nothing but count, only the writes
            // count, as each event would have counted them.
            if (!object.HasHandlerRecord() && object.TakesPlainPropertyEvents()) {
                plainWrites += writes;
                return result;
            }
            for (const KFbxNotedEvent& event : *events)
                object.OnPropertyEvent(event.mKind, KFbxProperty(&page, event.mId));
            return result;
        }
        classEdits = page.GetParent()->GetEditCount();
    }
    const bool fresh = page.GetLocalEntryCount() == 0;
    KFbxEventNotes notes{&object, false, {}};
    if (BuildOverKeptPage(object, page, classEdits, true, notes, result) && result && fresh)
        KFbxKeepRebuildEvents(classId, typeid(object), classEdits, std::move(notes.mEvents));
    return result;
}

// The root's links go from the last source back, then from the last destination back, each
// with the events of a disconnection; one with an object that goes with the same scene
// teardown goes at the points alone.
void LetGoOfLinks(KFbxObject& object, KFbxConnectionPoint& point) {
    KFbxProperty& root = object.RootProperty;
    const bool quietly = KFbxSceneTeardown::MayLetGoQuietly(object);
    // When every link goes untold, the point takes itself out of the other ends' lists as it
    // goes with the page (next, nothing between looks at them), in the order the loops below
    // take, and drops its own lists at once rather than entry by entry. A link with a property
    // of the object itself is let go of below: whether it goes untold depends on the links let
    // go of before it.
    const PropertyConnections* record = point.GetOwner();
    if (quietly && record && record->mRefs == 1 && &record->mPoint == &point) {
        const auto untold = [&object](const KFbxConnectionPoint* other) {
            return OwnerOf(other) != &object &&
                   KFbxSceneTeardown::GoesQuietly(KFbxProperty::FromConnectionPoint(other), other);
        };
        bool all = true;
        for (int i = point.GetSrcCount() - 1; i >= 0 && all; --i) all = untold(point.GetSrc(i));
        for (int i = point.GetDstCount() - 1; i >= 0 && all; --i) all = untold(point.GetDst(i));
        if (all) return;
    }
    for (int i = point.GetSrcCount() - 1; i >= 0; --i) {
        KFbxConnectionPoint* other = point.GetSrc(i);
        const KFbxProperty source = KFbxProperty::FromConnectionPoint(other);
        if (quietly && KFbxSceneTeardown::GoesQuietly(source, other))
            point.DisconnectSrc(other);
        else
            root.DisconnectSrcProperty(source);
    }
    for (int i = point.GetDstCount() - 1; i >= 0; --i) {
        KFbxConnectionPoint* other = point.GetDst(i);
        const KFbxProperty destination = KFbxProperty::FromConnectionPoint(other);
        if (quietly && KFbxSceneTeardown::GoesQuietly(destination, other))
            other->DisconnectSrc(&point);
        else
            root.DisconnectDstProperty(destination);
    }
}

}  // namespace

KFbxObject* KFbxObject::Create(KFbxSdkManager* manager, const char* name) {
    return manager ? manager->CreateObject(ClassId, name) : nullptr;
}

KFbxObject* KFbxObject::CreateInContainer(KFbxObject* container, const char* name) {
    if (!container) return nullptr;
    KFbxObject* object = Create(container->GetSdkManager(), name);
    if (object) container->RootProperty.ConnectSrcObject(object);
    return object;
}

KFbxObject::KFbxObject(KFbxSdkManager* manager, const char* name)
    : mManager(manager),
      mName(name),
      mUniqueId(gNextUniqueId.fetch_add(1)),
      mFlags(eContentLoaded),
      mContentLoadCount(1) {}

// Destruct gives the page back; an object destroyed without it still takes its page out of
// its parent's instances before the room goes.
KFbxObject::~KFbxObject() {
    static_assert(sizeof(PropertyPage) <= PAGE_ROOM_BYTES &&
                  alignof(PropertyPage) <= PAGE_ROOM_ALIGNMENT);
    if (RootProperty.GetPage() == PageRoom()) {
        PageRoom()->SetOwner(nullptr);
        PageRoom()->RemoveProperty(0);
    }
}

bool KFbxObject::SetRuntimeClassId(const KFbxClassId& classId) {
    mRuntimeClassId = classId;
    return true;
}

KFbxObject* KFbxObject::Clone(KFbxObject*, int) const { return nullptr; }

int KFbxObject::GetChangeCount(int) const { return mChangeCount; }

KFbxPeripheral* KFbxObject::GetDocumentData() const {
    KFbxObject* document = GetDocument();
    return (document && document != this) ? document->GetDocumentData() : nullptr;
}

const char* KFbxObject::Localize(const char* text, const char* defaultText) const {
    if (mManager) return mManager->Localize(text, defaultText);
    return defaultText ? defaultText : text;
}

KString KFbxObject::GetUrl() const {
    const KFbxProperty url = FindProperty("Url");
    return url.IsValid() ? url.GetStringValue() : KString();
}

bool KFbxObject::SetUrl(const char* url) {
    KFbxProperty property = FindProperty("Url");
    if (!property.IsValid()) return false;
    const KString value(url);
    property.Set(&value, eFbxKString);
    return true;
}

KFbxObject& KFbxObject::Copy(const KFbxObject& source) {
    if (&source == this || source.GetClassId() != GetClassId()) return *this;
    mInitialName = source.mInitialName;
    mName = source.mName;
    mInitialIsName = source.mInitialIsName;
    CopyPropertiesFrom(source);
    return *this;
}

bool KFbxObject::ConstructFrom(const KFbxObject* source) {
    const KFbxClassId classId = GetClassId();
    KFbxProperty* classRoot = classId.GetClassRootProperty();
    classId.IncInstanceCount();
    bool first = false;
    // The first object of the class since the last one went may take up the class page kept
    // aside: it then writes its defaults over the same values rather than make them.
    bool revived = false;
    PropertyPage* page = nullptr;
    const auto makePage = [this](PropertyPage* parent) {
        return RootProperty.GetPage() == PageRoom() ? new (std::nothrow) PropertyPage(parent)
                                                    : PropertyPage::BuildInRoom(mPageRoom, parent);
    };
    if (source && source->RootProperty.IsValid() && classId.Is(source->GetClassId())) {
        page = makePage(source->RootProperty.GetPage());
        mFlags = source->mFlags;
    } else if (classRoot) {
        if (!classRoot->IsValid()) {
            PropertyPage* defaults = KFbxTakeKeptClassDefaults(classId);
            revived = defaults != nullptr;
            if (!defaults) defaults = new (std::nothrow) PropertyPage(classId.GetName(), 0);
            if (defaults) {
                *classRoot = KFbxProperty(defaults, 0);
                first = true;
            }
        }
        if (classRoot->IsValid()) page = makePage(classRoot->GetPage());
    } else {
        // A class that is not registered keeps its defaults in each object's own page.
        page = makePage(nullptr);
        first = true;
    }
    if (!page) return false;
    RootProperty = KFbxProperty(page, 0);
    page->SetOwner(this);
    // Each property is looked for by its exact name before it is made: the page's name cache
    // answers these in logarithmic time instead of a walk over every property made so far.
    page->BuildNameCache(true);
    // The first object writes every default of the class on its own page; one that took up
    // the kept page writes the same values over it, which need no copy before the fold.
    if (first && !revived) page->ReserveForInherited();
    int plainWrites = 0;
    bool result =
        revived ? RebuildProperties(*this, classId, *page, plainWrites) : CreateProperties(first);
    mChangeCount += plainWrites;
    page->ClearNameCache();
    if (result && first && classRoot) {
        result = revived ? page->FoldOverridesIntoParent() : RootProperty.MoveOverridesToParent();
        if (result) KFbxSealClassDefaults(classId);
    }
    return result;
}

bool KFbxObject::CreateProperties(bool) { return false; }

void KFbxObject::ResetProperties() {
    PropertyPage* page = RootProperty.GetPage();
    if (!page) return;
    const bool plain = !HasHandlerRecord() && page->HoldsOnlyRootConnections();
    if (plain) {
        const int changes = page->TakeResetImage();
        if (changes >= 0) {
            mChangeCount += changes;
            return;
        }
    }
    // Every property of the class is about to be the page's own: its entries grow once.
    page->ReserveForInherited();
    PropertyPage* root = page->GetParent();
    const uint64_t rootEdits = root ? root->GetEditCount() : 0;
    const uint64_t editsBefore = page->GetEditCount();
    const int changesBefore = mChangeCount;
    // The properties are found by exact name through the page's cache, unless a batch is open.
    const bool batch = !page->IsNameCacheOpen();
    if (batch) page->BuildNameCache(true);
    CreateProperties(true);
    if (batch) page->ClearNameCache();
    if (plain && root && !HasHandlerRecord())
        page->KeepResetImage(rootEdits, editsBefore, mChangeCount - changesBefore);
}

bool KFbxObject::TakePreset(const void* key, PresetStart& start) {
    PropertyPage* page = RootProperty.GetPage();
    if (!page) return false;
    start.mPage = page;
    start.mPlain = key && !HasHandlerRecord() && page->HoldsOnlyRootConnections();
    if (start.mPlain) {
        const int changes = page->TakeResetImage(key);
        if (changes >= 0) {
            mChangeCount += changes;
            return true;
        }
    }
    const PropertyPage* root = page->GetParent();
    start.mRootEdits = root ? root->GetEditCount() : 0;
    start.mEdits = page->GetEditCount();
    start.mChanges = mChangeCount;
    return false;
}

void KFbxObject::KeepPreset(const void* key, const PresetStart& start) {
    PropertyPage* page = RootProperty.GetPage();
    if (start.mPlain && page && page == start.mPage && page->GetParent() && !HasHandlerRecord())
        page->KeepResetImage(start.mRootEdits, start.mEdits, mChangeCount - start.mChanges, key);
}

// Six events reach both ends of every connection made: the four that only count a change or
// do nothing are told apart first, so that they take no part of the document's work.
bool KFbxObject::OnConnectionEvent(const ConnectionEvent& event) {
    if (event.mKind == ConnectionEvent::eAboutToConnect ||
        event.mKind == ConnectionEvent::eAboutToDisconnect)
        IncrementChangeCount(0);
    else if (event.mKind == ConnectionEvent::eConnected &&
             event.mDirection == ConnectionEvent::eOnDestination)
        JoinDocumentOf(event);
    return true;
}

void KFbxObject::JoinDocumentOf(const ConnectionEvent& event) {
    if (event.mSource != RootProperty || event.mDestination.GetId() != 0) return;
    KFbxObject* destination = event.mDestination.GetFbxObject();
    // A destination that is no document is asked for its own, walking its few destinations: a
    // view of its documents, kept and updated for the destination's life, would cost more
    // than it saves.
    if (!destination || destination == this) return;
    const bool isDocument = destination->IsKindOf(DocumentClass());
    if (isDocument && JoinsAlone(*destination)) return;
    KFbxObject* document = isDocument ? destination : destination->GetDocument();
    if (document) SetDocument(document);
}

// An object made in its document (a curve made in its scene) holds no link but the one just
// made: SetDocument, when it is KFbxObject's, would find the document as the object's own and
// nothing among its sources or connected properties to take along.
bool KFbxObject::JoinsAlone(const KFbxObject& document) const {
    if (!mPlainDocumentOfClass) return false;
    const KFbxConnectionPoint* point = PointOf(RootProperty);
    if (!point || point->GetSrcCount() != 0 || point->GetDstCount() != 1) return false;
    const PropertyConnections* link = point->GetDst(0)->GetOwner();
    const PropertyPage* page = RootProperty.GetPage();
    return link && link->mId == 0 && link->mPage == document.RootProperty.GetPage() &&
           document.IsRuntimeKindOf(DocumentClass()) && page->NextIdWithConnections(0) == -1;
}

int KFbxObject::IncrementChangeCount(int flag) {
    if (flag == 0) ++mChangeCount;
    return GetChangeCount(flag);
}

bool KFbxObject::OnPropertyEvent(int kind, const KFbxProperty& property) {
    if (kind == eAfterWrite) {
        IncrementChangeCount(0);
        // Most objects have no handler: the event is not even made for them.
        if (HasHandlerRecord()) Emit(KFbxObjectPropertyChanged(property));
    }
    return true;
}

KString KFbxObject::GetTypeName() const {
    return KString(GetRuntimeClassId().GetFbxFileSubTypeName());
}

KStringList KFbxObject::GetTypeFlags() const { return KStringList(); }

namespace {

// The objects among the property's sources are walked on its point itself: the view of every
// object that a question by class would make stays with the point for its life, updated at
// each later connection, for this one walk.
//
// A source may lead back to an object that is following already, before that object joined
// the document (a texture of a geometry's layers that has the geometry among its sources): it
// is not followed again, which would go round for ever, and joins as its first turn goes on.
void FollowDocument(const KFbxConnectionPoint* point, KFbxObject* document) {
    thread_local std::vector<const KFbxObject*> following;
    for (int i = 0; point && i < point->GetSrcCount(); ++i) {
        const KFbxConnectionPoint* link = point->GetSrc(i);
        const PropertyConnections* from = link ? link->GetOwner() : nullptr;
        KFbxObject* source =
            from && from->mId == 0 && from->mPage ? from->mPage->GetOwner() : nullptr;
        if (!source || !source->IsRuntimeKindOf(KFbxObject::ClassId) || source == document ||
            source->GetDocument() ||
            std::find(following.begin(), following.end(), source) != following.end())
            continue;
        following.push_back(source);
        source->SetDocument(document);
        following.pop_back();
    }
}

}  // namespace

bool KFbxObject::SetDocument(KFbxObject* document) {
    KFbxObject* current = GetDocument();
    if (!document) return current ? RootProperty.DisconnectDstObject(current) : false;
    if (current && current != document) return true;
    // The document found is one of the destinations already.
    if (!current && !RootProperty.IsConnectedDstObject(document))
        RootProperty.ConnectDstObject(document);
    // Sources without a document of their own follow this one.
    FollowDocument(PointOf(RootProperty), document);
    // Only a property with a connection point of its own can have sources: the others are
    // passed over without a walk through every property of the class.
    PropertyPage* page = RootProperty.GetPage();
    for (int id = page ? page->NextIdWithConnections(0) : -1; id != -1;
         id = page->NextIdWithConnections(id))
        FollowDocument(PointOf(KFbxProperty(page, id)), document);
    return true;
}

// ----- Names -----

void KFbxObject::SetName(const char* name) {
    if (mInitialIsName) {
        mInitialName = mName;
        mInitialIsName = false;
    }
    mName = name;
}

void KFbxObject::SetInitialName(const char* name) {
    mName = name;
    mInitialName.Clear();
    mInitialIsName = true;
}

KString KFbxObject::GetNameWithoutNameSpacePrefix() const {
    if (mNameSpace.IsEmpty()) return mName;
    KString name = mName;
    // Without the name space in the name there is nothing to take away.
    if (!name.FindAndReplace(mNameSpace.GetBuffer(), "")) return mName;
    return name.Mid(1);
}

KString KFbxObject::GetObjectTypePrefix() const {
    return KString(GetRuntimeClassId().GetObjectTypePrefix());
}

KString KFbxObject::GetNameWithPrefix() const { return GetObjectTypePrefix() + mName; }

KBaseArray<KString*> KFbxObject::GetNameSpaceArray(char separator) const {
    KBaseArray<KString*> segments;
    if (mNameSpace.IsEmpty()) return segments;
    const char* text = mNameSpace.GetBuffer();
    int end = int(mNameSpace.GetLen());
    for (int i = end - 1; i >= -1; --i) {
        if (i >= 0 && text[i] != separator) continue;
        KString* segment = KFbxNew<KString>(text + i + 1, size_t(end - i - 1));
        if (segment && segments.Add(segment) < 0) KFbxDelete(segment);
        end = i;
    }
    return segments;
}

KString KFbxObject::StripPrefix(const KString& name) {
    const int at = name.Find("::");
    return at < 0 ? name : name.Mid(at + 2);
}

KString KFbxObject::StripPrefix(const char* name) { return StripPrefix(KString(name)); }

// ----- Identity and state -----

void KFbxObject::SetObjectFlags(uint32_t bits, bool on) {
    mFlags = on ? (mFlags | bits) : (mFlags & ~bits);
}

int KFbxObject::ContentLoad() {
    KFbxPeripheral* peripheral = GetDocumentData();
    if (!peripheral) return 0;
    int result = 2;
    if (!ContentIsLoaded()) result = peripheral->LoadContentOf(this) ? 1 : 0;
    if (result == 0) return 0;
    mFlags |= eContentLoaded;
    ++mContentLoadCount;
    return result;
}

int KFbxObject::ContentUnload() {
    KFbxPeripheral* peripheral = GetDocumentData();
    if (!peripheral) return 0;
    if (!ContentIsLoaded()) return 2;
    if (mContentLoadCount > 0) --mContentLoadCount;
    if (mContentLoadCount >= 1) return 0;
    if (!peripheral->UnloadContentOf(this)) return 0;
    ClearContent();
    mFlags &= ~eContentLoaded;
    return 1;
}

int KFbxObject::SetUserDataPtr(uint32_t id, void* pointer) {
    for (int i = 0; i < mUserData.GetCount(); ++i) {
        if (mUserData[i].mId == id) {
            mUserData[i].mPointer = pointer;
            return i;
        }
    }
    return mUserData.Add(UserDataPair{id, pointer});
}

void* KFbxObject::GetUserDataPtr(uint32_t id) const {
    for (int i = 0; i < mUserData.GetCount(); ++i)
        if (mUserData[i].mId == id) return mUserData[i].mPointer;
    return nullptr;
}

void KFbxObject::EmitMessage(KFbxMessage* message) const {
    if (!message) return;
    KFbxMessageEmitter* emitter = mManager ? mManager->GetMessageEmitter() : nullptr;
    if (emitter)
        emitter->Emit(message);
    else
        message->Destroy();
}

// ----- Properties -----

KFbxProperty KFbxObject::GetClassRootProperty() const {
    const KFbxProperty* root = GetClassId().GetClassRootProperty();
    return root ? *root : KFbxProperty();
}

bool KFbxObject::IsSameClassAs(const KFbxObject* other) const {
    return other && other != this && other->GetClassId() == GetClassId();
}

KFbxProperty KFbxObject::GetFirstProperty() const { return RootProperty.GetFirstDescendant(); }

KFbxProperty KFbxObject::GetNextProperty(const KFbxProperty& property) const {
    return RootProperty.GetNextDescendant(property);
}

int KFbxObject::GetPropertyCount() const {
    int count = 0;
    for (KFbxProperty property = GetFirstProperty(); property.IsValid();
         property = GetNextProperty(property))
        ++count;
    return count;
}

KFbxProperty KFbxObject::FindProperty(const char* name, bool exact) const {
    return RootProperty.Find(name, exact);
}

KFbxProperty KFbxObject::FindPropertyHierarchical(const char* path, bool exact) const {
    return RootProperty.FindHierarchical(path, exact);
}

bool KFbxObject::CopyPropertiesFrom(const KFbxObject& other) {
    CopyPropertyTree(other.RootProperty, RootProperty);
    return true;
}

void KFbxObject::CopyPropertyTree(const KFbxProperty& source, const KFbxProperty& destination) {
    if (!destination.IsValid()) return;
    for (KFbxProperty child = source.GetChild(); child.IsValid(); child = child.GetSibling()) {
        if (child.GetTypeCode() == eFbxReference) continue;
        const KFbxDataType type = child.GetPropertyDataType();
        const char* name = child.GetNameRaw();
        PropertyPage* page = destination.GetPage();
        KFbxProperty target(page, page->Find(destination.GetId(), name, type.GetPage(), true));
        if (!target.IsValid()) target = KFbxProperty::NewChild(destination, name, type);
        if (!target.IsValid()) continue;
        target.CopyValue(child);
        if (child.GetChild().IsValid()) CopyPropertyTree(child, target);
    }
}

bool KFbxObject::ComparePropertyValues(const KFbxObject* other) const {
    if (!other || other->GetClassId() != GetClassId()) return false;
    if (GetPropertyCount() != other->GetPropertyCount()) return false;
    KFbxProperty theirs = other->GetFirstProperty();
    for (KFbxProperty mine = GetFirstProperty(); mine.IsValid();
         mine = GetNextProperty(mine), theirs = other->GetNextProperty(theirs)) {
        if (mine.GetTypeCode() == eFbxReference) continue;
        KFbxProperty match = theirs;
        if (!match.IsValid() || std::strcmp(match.GetNameRaw(), mine.GetNameRaw()) != 0) {
            match = other->FindPropertyHierarchical(mine.GetHierarchicalName().GetBuffer());
            if (match.IsValid() && match.GetPropertyDataType() != mine.GetPropertyDataType())
                match = KFbxProperty();
        }
        if (!match.IsValid() || !mine.CompareValue(match)) return false;
    }
    return true;
}

KFbxObject* KFbxObject::GetReferenceTo() const {
    const PropertyPage* page = RootProperty.GetPage();
    for (const PropertyPage* parent = page ? page->GetParent() : nullptr; parent;
         parent = parent->GetParent()) {
        KFbxObject* owner = parent->GetOwner();
        if (owner && owner != this) return owner;
    }
    return nullptr;
}

KFbxProperty KFbxObject::GetDstProperty(int index) const {
    return RootProperty.GetDstProperty(index);
}

// ----- Containers and documents -----

KFbxDocument* KFbxObject::GetDocument() const {
    return static_cast<KFbxDocument*>(FirstDestinationOfClass(RootProperty, DocumentClass()));
}

KFbxDocument* KFbxObject::GetRootDocument() const {
    KFbxDocument* document = GetDocument();
    if (!document)
        return IsKindOf(DocumentClass()) ? static_cast<KFbxDocument*>(const_cast<KFbxObject*>(this))
                                         : nullptr;
    for (int depth = 0; depth < MAX_DOCUMENT_DEPTH; ++depth) {
        KFbxDocument* above = document->GetDocument();
        if (!above || above == document) break;
        document = above;
    }
    return document;
}

KFbxScene* KFbxObject::GetScene() const { return GetSceneStatic(this, 0); }

KFbxScene* KFbxObject::GetSceneStatic(const KFbxObject* object, int index) {
    if (!object) return nullptr;
    if (index == 0)
        return static_cast<KFbxScene*>(
            FirstDestinationOfClass(object->RootProperty, KFbxScene::ClassId));
    return static_cast<KFbxScene*>(object->RootProperty.GetDstObject(KFbxScene::ClassId, index));
}

int KFbxObject::GetDstImplementationCount(const KFbxImplementationFilter* filter) const {
    const KFbxClassId& implementation = KFbxClassIdOf(eFbxClass_KFbxImplementation);
    const int count = RootProperty.GetDstObjectCount(implementation);
    if (!filter) return count;
    int accepted = 0;
    for (int i = 0; i < count; ++i)
        if (filter->IsValid(RootProperty.GetDstObject(implementation, i))) ++accepted;
    return accepted;
}

KFbxObject* KFbxObject::GetDstImplementation(int index,
                                             const KFbxImplementationFilter* filter) const {
    const KFbxClassId& implementation = KFbxClassIdOf(eFbxClass_KFbxImplementation);
    const int count = RootProperty.GetDstObjectCount(implementation);
    for (int i = 0; i < count; ++i) {
        KFbxObject* candidate = RootProperty.GetDstObject(implementation, i);
        if (filter && !filter->IsValid(candidate)) continue;
        if (index-- == 0) return candidate;
    }
    return nullptr;
}

bool KFbxObject::SetDefaultImplementation(KFbxObject* implementation) {
    if (!implementation) {
        mDefaultImplementationId = -1;
        return true;
    }
    if (!implementation->IsKindOf(KFbxClassIdOf(eFbxClass_KFbxImplementation))) return false;
    mDefaultImplementationId = implementation->GetUniqueId();
    return true;
}

KFbxObject* KFbxObject::GetDefaultImplementation() const {
    if (mDefaultImplementationId < 0 || !mManager) return nullptr;
    return mManager->FindObjectByUniqueId(mDefaultImplementationId);
}

KFbxAnimLayer* KFbxObject::GetSrcAnimLayer(int index) const {
    return static_cast<KFbxAnimLayer*>(RootProperty.GetSrcObject(KFbxAnimLayer::ClassId, index));
}

// ----- Destruction -----

void KFbxObject::Destruct(bool recursive, bool dependents) {
    if (KFbxConnectionPoint* point = PointOf(RootProperty)) {
        // The source objects, straight from the point: destruction makes no views.
        for (int i = 0; i < point->GetSrcCount();) {
            const KFbxConnectionPoint* link = point->GetSrc(i);
            KFbxObject* object =
                link && link->GetOwner() && link->GetOwner()->mId == 0 ? OwnerOf(link) : nullptr;
            if (!object ||
                !KFbxSdkManager::IsDependentSource(this, object, recursive, dependents)) {
                ++i;
                continue;
            }
            const int before = point->GetSrcCount();
            object->Destroy(recursive, dependents);
            if (point->GetSrcCount() >= before) ++i;
        }
        LetGoOfLinks(*this, *point);
    }
    mUserData.Clear();
    if (PropertyPage* page = RootProperty.GetPage()) {
        page->SetOwner(nullptr);
        page->RemoveProperty(0);
    }
    RootProperty = KFbxProperty();
    const KFbxClassId classId = GetClassId();
    if (classId.DecInstanceCount() == 0) KFbxRetireClassDefaults(classId);
    mInitialName.Clear();
    mName.Clear();
    mNameSpace.Clear();
}

}  // namespace QOR::Fbx
