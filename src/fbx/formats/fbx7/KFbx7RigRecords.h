// The reader of a character pose record's "PoseScene" block (the pose's own scene in the
// older file form), which the FBX 5 reader provides. It creates the pose named name and reads
// the open record into it; NULL when the record cannot be read. Unset until then: character
// poses are skipped with a warning.
#pragma once

namespace QOR::Fbx {

class KFbxObject;
class KFbxReaderFbx7Impl;

using KFbx7CharacterPoseReader = KFbxObject* (*)(KFbxReaderFbx7Impl& reader, const char* name);
KFbx7CharacterPoseReader& KFbx7GetCharacterPoseReader();

}  // namespace QOR::Fbx
