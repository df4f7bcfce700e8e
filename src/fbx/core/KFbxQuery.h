// KFbxQuery: a question about the other end of a connection, used as the filter of a
// connection point's view. KFbxQueryClassId accepts the root properties of objects of a class
// (and its subclasses, by run-time class); KFbxQueryProperty accepts plain properties (every
// property that is not an object's root). Queries are reference counted: a new one has one
// reference, each view that uses it holds one, and the last Unref destroys it.
#pragma once

#include <cstdint>

#include "fbx/core/KFbxClassId.h"
#include "fbx/core/KFbxConnectionPoint.h"

namespace QOR::Fbx {

class KFbxProperty;

class KFbxQuery {
public:
    KFbxQuery() : mFilter(this) {}
    KFbxQuery(const KFbxQuery&) = delete;
    KFbxQuery& operator=(const KFbxQuery&) = delete;

    virtual uint32_t GetUniqueId() const { return 340976176u; }
    virtual bool IsValidConnection(const KFbxProperty& property, int type) const;
    virtual bool IsValid(const KFbxProperty& property) const;
    virtual bool IsEqual(const KFbxQuery* other) const;
    virtual ~KFbxQuery() = default;

    void Ref() { ++mRefs; }
    // Destroys the query (from the toolkit allocator) at the last reference.
    void Unref();
    KFbxConnectionPointFilter* GetFilter() { return &mFilter; }

    // The filter that a view keeps: it turns a point back into its property and asks the
    // query.
    class KFbxInternalFilter final : public KFbxConnectionPointFilter {
    public:
        explicit KFbxInternalFilter(KFbxQuery* query) : mQuery(query) {}
        KFbxConnectionPointFilter* Ref() override;
        void Unref() override;
        uint32_t GetUniqueId() const override { return mQuery->GetUniqueId(); }
        bool IsValid(KFbxConnectionPoint* point) const override;
        bool IsValidConnection(KFbxConnectionPoint* point, int type) const override;
        bool IsEqual(const KFbxConnectionPointFilter* other) const override;

    private:
        KFbxQuery* mQuery;
    };

private:
    KFbxInternalFilter mFilter;
    int mRefs = 1;
};

class KFbxQueryClassId : public KFbxQuery {
public:
    explicit KFbxQueryClassId(const KFbxClassId& classId) : mClassId(classId) {}
    uint32_t GetUniqueId() const override { return 341256069u; }
    bool IsValid(const KFbxProperty& property) const override;
    bool IsEqual(const KFbxQuery* other) const override;
    // What IsValid answers for the property of a connection point, read from the point's
    // record without making the property.
    bool IsValidRecord(const PropertyConnections& record) const;
    const KFbxClassId& GetClassId() const { return mClassId; }
    // A new query with one reference; NULL when it cannot be allocated.
    static KFbxQueryClassId* NewQuery(const KFbxClassId& classId);

private:
    KFbxClassId mClassId;
};

class KFbxQueryProperty : public KFbxQuery {
public:
    uint32_t GetUniqueId() const override { return 154436099u; }
    bool IsValid(const KFbxProperty& property) const override;
    bool IsEqual(const KFbxQuery* other) const override;
    static KFbxQueryProperty* NewQuery();
};

}  // namespace QOR::Fbx
