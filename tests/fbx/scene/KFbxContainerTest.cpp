// Containers with their templates (and the template file's extended templates), generic
// nodes, metadata, selection sets and nodes, exclusive collections and display layers, and
// scene references.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fbx/core/KFbxDataTypes.h"
#include "fbx/core/KStringList.h"
#include "fbx/geometry/KFbxMesh.h"
#include "fbx/scene/KFbxContainer.h"
#include "fbx/scene/KFbxSelectionSet.h"
#include "support/FbxTestSupport.h"
#include "support/TempDir.h"

namespace QOR::Fbx {
namespace {

using Test::FbxTest;

// Checks container, generic node, metadata, selection, display layer and reference objects made
// through the fixture's manager. The container test writes small XML texts to a temporary folder,
// has the container's template parse them and compares the names collected; Names turns those
// KString results into std::string so that whole vectors compare and print. The clone test follows
// a property set on one object into its copy. The selection test puts one mesh into a set and then
// into two layers, so its steps depend on their order: the set is copied before a node drops out
// of it, and the mesh must leave one layer before the other takes it.
std::vector<std::string> Names(const std::vector<KString>& names) {
    std::vector<std::string> out;
    for (const KString& name : names) out.emplace_back(name.GetBuffer());
    return out;
}

TEST_F(FbxTest, ContainerTemplatesListTheTemplatesTheyExtend) {
    KFbxContainer* container = KFbxContainer::Create(manager, "box");
    ASSERT_NE(container, nullptr);
    ASSERT_NE(container->GetTemplate(), nullptr);
    EXPECT_STREQ(container->GetTemplate()->GetName(), "box");
    // Only the template object carries the name "box"; the container's own name, path, version and
    // view properties start empty.
    for (const KFbxProperty* p : {&container->TemplateName, &container->TemplatePath,
                                  &container->TemplateVersion, &container->ViewName})
        EXPECT_EQ(p->GetStringValue(), "");
    // Containers refuse to be cloned, so callers must be ready for null.
    EXPECT_EQ(container->Clone(nullptr, KFbxObject::eDeepClone), nullptr);

    QOR::Test::TempDir folder;
    struct Case {
        const char* text;
        std::vector<std::string> names;
    };
    // Only an extends element directly inside a template counts. In the first text "x" has the
    // wrong element name, "outside" sits beside the templates and the XML comment is passed over,
    // while an extends without an attribute still adds an empty name: "a", "b", "". The second
    // text differs only in its capital T, which the parser does not accept as the root. The third
    // breaks off inside a tag and adds nothing.
    const Case cases[] = {
        {"<templates><template><extends template=\"a\"/><other template=\"x\"/></template>"
         "<!-- c --><template><extends template=\"b\"/><extends/></template>"
         "<extends template=\"outside\"/></templates>",
         {"a", "b", ""}},
        {"<Templates><template><extends template=\"a\"/></template></Templates>", {}},
        {"<templates><template><extends template=", {}},
    };
    KFbxContainerTemplate* base = container->GetTemplate();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = folder.Write("template.xml", c.text);
        // The list is not empty at the start, which shows that parsing appends: the first case
        // ends as "kept", "a", "b", "", and the two failing ones leave "kept" alone.
        std::vector<KString> names{KString("kept")};
        base->ParseTemplate(path.c_str(), names);
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), c.names.begin(), c.names.end());
        EXPECT_EQ(Names(names), expected);
    }
    // Earlier lines are dropped so that the count of one below belongs to the absent file alone.
    log.lines.clear();
    // Without a list argument the names go to the template itself, where GetExtendsCount and
    // GetExtendsTemplate read them.
    base->ParseTemplate((folder / "absent.xml").c_str());
    EXPECT_EQ(base->GetExtendsCount(), 0);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("cannot be read"), std::string::npos) << log.lines[0];
    base->ParseTemplate(folder.Write("template.xml", cases[0].text).c_str());
    EXPECT_EQ(base->GetExtendsCount(), 3);
    EXPECT_EQ(base->GetExtendsTemplate(1), "b");
    // Index 3 is one past the last of three names and gives an empty string, the same answer as
    // the nameless entry at index 2, so the count is needed to tell them apart.
    EXPECT_EQ(base->GetExtendsTemplate(3), "");
}

TEST_F(FbxTest, GenericNodesAndMetadataClone) {
    KFbxGenericNode* node = KFbxGenericNode::Create(manager, "generic");
    ASSERT_NE(node, nullptr);
    KStringList flags = node->GetTypeFlags();
    ASSERT_EQ(flags.GetCount(), 1);
    EXPECT_STREQ(flags.GetStringAt(0), "GenericNode");
    KFbxProperty weight = KFbxProperty::Create(node, DTNumber, "Weight");
    const double two = 2.0;
    // Set reads the value through an untyped pointer, so the variable's type has to agree with the
    // type code: a double for eFbxNumber.
    weight.Set(&two, eFbxNumber);
    auto* clone = static_cast<KFbxGenericNode*>(node->Clone(nullptr, KFbxObject::eDeepClone));
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->GetName(), "generic");
    EXPECT_EQ(clone->FindProperty("Weight").GetDoubleValue(), 2.0);
    // An unknown clone type gives null instead of falling back to some default kind.
    EXPECT_EQ(node->Clone(nullptr, 9), nullptr);

    KFbxObjectMetaData* data = KFbxObjectMetaData::Create(manager, "data");
    KFbxObject* holder = KFbxObject::Create(manager, "holder");
    // The first argument receives the copy: it is connected as a source of the holder, which is
    // where the next check finds it.
    KFbxObjectMetaData* copy = data->CloneAs(holder, KFbxObject::eReferenceClone);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(holder->RootProperty.GetSrcObject(KFbxObjectMetaData::ClassId), copy);
}

TEST_F(FbxTest, SelectionSetsAndDisplayLayers) {
    KFbxSelectionSet* set = KFbxSelectionSet::Create(manager, "set");
    KFbxSelectionNode* first = KFbxSelectionNode::Create(manager, "first");
    KFbxSelectionNode* second = KFbxSelectionNode::Create(manager, "second");
    KFbxMesh* mesh = KFbxMesh::Create(manager, "mesh");
    KFbxMesh* selected = KFbxMesh::Create(manager, "selected");
    // The mesh stands between the two nodes, so splitting the members must skip it and still keep
    // first before second.
    for (KFbxObject* member : std::vector<KFbxObject*>{first, mesh, second}) set->AddMember(member);
    std::vector<KFbxSelectionNode*> nodes;
    std::vector<KFbxObject*> objects;
    set->GetSelectionNodesAndDirectObjects(nodes, objects);
    EXPECT_EQ(nodes, (std::vector<KFbxSelectionNode*>{first, second}));
    EXPECT_EQ(objects, (std::vector<KFbxObject*>{mesh}));
    EXPECT_EQ(first->Clone(nullptr, KFbxObject::eDeepClone), nullptr);
    ASSERT_NE(first->GetIndexArray(KFbxSelectionNode::eEdge), nullptr);
    // An index type beyond the known ones gives null, not an empty array.
    EXPECT_EQ(first->GetIndexArray(3), nullptr);
    auto* copy = set->CloneAs(nullptr, KFbxObject::eDeepClone);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetClassId(), KFbxSelectionSet::ClassId);

    // A node that loses its object leaves the set, and stays.
    first->RootProperty.ConnectDstObject(selected);
    // Losing the last object is what removes a node, not having none: second never had an object
    // and remains a member.
    first->RootProperty.DisconnectDstObject(selected);
    EXPECT_FALSE(set->IsMember(first));
    EXPECT_TRUE(set->IsMember(second));

    KFbxDisplayLayer* layer = KFbxDisplayLayer::Create(manager, "layer");
    KFbxDisplayLayer* other = KFbxDisplayLayer::Create(manager, "other");
    const KFbxDouble3 color = layer->Color.GetDouble3();
    EXPECT_EQ(std::vector<double>(color.mData, color.mData + 3),
              (std::vector<double>{0.8, 0.8, 0.8}));
    EXPECT_TRUE(layer->Show.GetBoolValue());
    EXPECT_FALSE(layer->Freeze.GetBoolValue());
    EXPECT_FALSE(layer->LODBox.GetBoolValue());
    // The mesh is still a member of the selection set, which does not stop a layer from taking it;
    // only another layer does.
    EXPECT_TRUE(layer->AddMember(mesh));
    EXPECT_FALSE(other->AddMember(mesh));
    // Adding a member to the layer that already holds it also reports false, so false alone does
    // not mean that the object is elsewhere.
    EXPECT_FALSE(layer->AddMember(mesh));
    layer->RemoveMember(mesh);
    EXPECT_TRUE(other->AddMember(mesh));
    EXPECT_FALSE(layer->AddMember(nullptr));

    KFbxReference* reference = KFbxReference::Create(manager, "reference");
    EXPECT_EQ(reference->ReferenceDepth.GetIntValue(), 0);
    for (const KFbxProperty* flag : {&reference->IsLoaded, &reference->IsLocked,
                                     &reference->IsOriginalProxy, &reference->IsActiveProxy})
        EXPECT_FALSE(flag->GetBoolValue());
    EXPECT_EQ(reference->Clone(nullptr, KFbxObject::eDeepClone), nullptr);
    EXPECT_STREQ(reference->GetTypeName().GetBuffer(), "SceneReference");
}

}  // namespace
}  // namespace QOR::Fbx
