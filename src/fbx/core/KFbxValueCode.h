// The value codes of the toolkit's data types: how a property value is stored. The names are
// the base names of the data types registered for the codes.
#pragma once

namespace QOR::Fbx {

enum EFbxValueCode {
    eFbxUndefined = 0,   // no value
    eFbxByte = 1,        // int8_t
    eFbxUByte = 2,       // uint8_t
    eFbxShort = 3,       // int16_t
    eFbxUShort = 4,      // uint16_t
    eFbxUInteger = 5,    // uint32_t
    eFbxLongLong = 6,    // int64_t
    eFbxULongLong = 7,   // uint64_t
    eFbxHalfFloat = 8,   // IEEE binary16 bits in a uint16_t
    eFbxBool = 9,        // one byte, 0 false, anything else true
    eFbxInteger = 10,    // int32_t
    eFbxFloat = 11,      // float
    eFbxNumber = 12,     // double
    eFbxVector2 = 13,    // two doubles
    eFbxVector = 14,     // three doubles
    eFbxVector4 = 15,    // four doubles
    eFbxMatrix = 16,     // KFbxMatrix
    eFbxEnum = 17,       // int32_t index of the selected item
    eFbxKString = 18,    // KString
    eFbxTime = 19,       // KTime
    eFbxReference = 20,  // one byte that nothing reads: references are connections
    eFbxBlob = 21,       // KFbxBlob
    eFbxDistance = 22,   // KFbxDistance
    eFbxDateTime = 23,   // KFbxDateTime
    eFbxValueCodeCount = 24
};

}  // namespace QOR::Fbx
