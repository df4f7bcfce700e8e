// The stored forms of KFCurve in FBX files: key arrays (version 4007) and the key lists of
// older files (4000 to 4006 read, 4004 and 4005 written).
#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include <cfloat>
#include <cstring>
#include "fbx/animation/KFCurve.h"
#include "fbx/animation/KFCurveStorage.h"
#include "fbx/io/KFbx.h"

namespace QOR::Fbx {

namespace {

using Attr = KFCurveKeyAttribute;

// The clamp letter of a key's tangent: 'n' none, 'c' clamped, and from version 4006 'b'
// clamped with a plain slope and 'i' a plain slope; false for another letter (the bits are
// cleared then).
bool SetClampLetter(Attr& attribute, char clamp, int version) {
    uint32_t bits = 0;
    bool known = true;
    if (clamp == 'c')
        bits = Attr::CLAMP;
    else if (version >= 4006 && clamp == 'b')
        bits = Attr::CLAMP | Attr::PLAIN_SLOPE;
    else if (version >= 4006 && clamp == 'i')
        bits = Attr::PLAIN_SLOPE;
    else if (clamp != 'n')
        known = false;
    attribute.mFlags = (attribute.mFlags & ~0x3000u) | bits;
    return known;
}

// A read key's record, stored shared with the last record used, or the default record, or a
// new one (with no references yet).
Attr* SharedRecord(const Attr& read, Attr* lastRecord, Attr* fallback) {
    if (lastRecord && read.SameContent(*lastRecord)) return lastRecord;
    if (fallback && read.SameContent(*fallback)) return fallback;
    Attr* record = KFCurveStorage::Holder()->Take();
    *record = read;
    record->mRefCount = 0;
    return record;
}

char ExtrapolationLetter(int mode) {
    switch (mode) {
        case 1:
            return 'C';
        case 2:
            return 'R';
        case 3:
            return 'M';
        case 4:
            return 'K';
        default:
            return '0';
    }
}

int ExtrapolationMode(char letter) {
    switch (letter) {
        case 'C':
            return 1;
        case 'R':
            return 2;
        case 'M':
            return 3;
        case 'K':
            return 4;
        default:
            return 0;
    }
}

void WriteExtrapolation(KFbx* file, const char* name, int mode, int count) {
    if (mode == 0 || (mode == 1 && count == 0)) return;
    file->FieldWriteBegin(name);
    file->FieldWriteBlockBegin();
    file->FieldWriteCharNamed("Type", ExtrapolationLetter(mode));
    file->FieldWriteIntNamed("Repetition", count);
    file->FieldWriteBlockEnd();
    file->FieldWriteEnd();
}

char WeightedLetter(uint32_t flags) {
    switch (flags & Attr::WEIGHTED) {
        case Attr::RIGHT_WEIGHTED:
            return 'r';
        case Attr::NEXT_LEFT_WEIGHTED:
            return 'l';
        case Attr::WEIGHTED:
            return 'a';
        default:
            return 'n';
    }
}

void WriteWeighted(KFbx* file, const Attr* record) {
    const uint32_t flags = record->mFlags;
    file->FieldWriteChar(WeightedLetter(flags));
    if (flags & Attr::RIGHT_WEIGHTED) file->FieldWriteDouble(record->mWeight[0] / 9999.0);
    if (flags & Attr::NEXT_LEFT_WEIGHTED) file->FieldWriteDouble(record->mWeight[1] / 9999.0);
}

// A double read from a file as a float, held to the float range.
float ToFloat(double value) {
    if (std::isnan(value)) return 0.0f;
    return float(std::clamp(value, -double(FLT_MAX), double(FLT_MAX)));
}

}  // namespace

// ----- Writing -----

bool KFCurve::FbxStoreLegacy(KFbx* file, bool defaultOnly, bool writeColor, int version) {
    if (!file) return false;
    file->FieldWriteDoubleNamed("Default", mValue);
    if (defaultOnly) return true;
    if (mKeyCount > 0) {
        file->FieldWriteIntNamed("KeyVer", version);
        if (version < 4007)
            StoreListKeys(file, version);
        else
            FbxStore(file);
        WriteExtrapolation(file, "Pre-Extrapolation", mPreExtrapolation, mPreExtrapolationCount);
        WriteExtrapolation(file, "Post-Extrapolation", mPostExtrapolation, mPostExtrapolationCount);
    }
    if (writeColor) {
        const double rgb[3] = {mColor[0], mColor[1], mColor[2]};
        file->FieldWriteDoublesNamed("Color", rgb, 3);
    }
    return true;
}

void KFCurve::FbxStore(KFbx* file) {
    std::vector<int64_t> times(static_cast<size_t>(mKeyCount));
    std::vector<float> values(static_cast<size_t>(mKeyCount));
    std::vector<int32_t> flags, counts;
    std::vector<uint32_t> words;
    const Attr* run = nullptr;
    for (int i = 0; i < mKeyCount; ++i) {
        times[size_t(i)] = Key(i).mTime;
        values[size_t(i)] = Key(i).mValue;
        const Attr* record = Key(i).mAttribute ? Key(i).mAttribute : GetDefaultAttribute();
        if (i == 0 || record != run) {
            if (i > 0) counts.push_back(0);
            run = record;
            flags.push_back(int32_t(record->mFlags));
            for (int n = 0; n < 4; ++n) words.push_back(record->GetWord(n));
            if (i == 0) counts.push_back(0);
        }
        ++counts.back();
    }
    file->FieldWriteBegin("KeyTime");
    file->FieldWriteArrayInt64(mKeyCount, times.data());
    file->FieldWriteEnd();
    file->FieldWriteBegin("KeyValueFloat");
    file->FieldWriteArrayFloat(mKeyCount, values.data());
    file->FieldWriteEnd();
    file->FieldWriteBegin("KeyAttrFlags");
    file->FieldWriteArrayInt(int(flags.size()), flags.data());
    file->FieldWriteEnd();
    file->WriteComment(" This array contains optimized data. Do not edit.");
    // The words travel as the bit patterns of floats, never through float arithmetic.
    std::vector<float> data(words.size());
    std::memcpy(data.data(), words.data(), words.size() * sizeof(uint32_t));
    file->FieldWriteBegin("KeyAttrDataFloat");
    file->FieldWriteArrayFloat(int(data.size()), data.data());
    file->FieldWriteEnd();
    file->FieldWriteBegin("KeyAttrRefCount");
    file->FieldWriteArrayInt(int(counts.size()), counts.data());
    file->FieldWriteEnd();
}

void KFCurve::StoreListKeys(KFbx* file, int version) {
    file->FieldWriteIntNamed("KeyCount", mKeyCount);
    file->FieldWriteBegin("Key");
    for (int i = 0; i < mKeyCount; ++i) {
        const Attr* record = Key(i).mAttribute ? Key(i).mAttribute : GetDefaultAttribute();
        const uint32_t flags = record->mFlags;
        file->FieldWriteTime(KTime(Key(i).mTime));
        file->FieldWriteDouble(Key(i).mValue);
        switch (flags & Attr::INTERPOLATION) {
            case Attr::CONSTANT:
                file->FieldWriteChar('C');
                file->FieldWriteChar((flags & Attr::CONSTANT_NEXT) ? 'n' : 's');
                continue;
            case Attr::LINEAR:
                file->FieldWriteChar('L');
                continue;
            default:
                break;
        }
        file->FieldWriteChar('U');
        const uint32_t mode = flags & Attr::TANGENT_MODE;
        if (mode == Attr::TCB) {
            file->FieldWriteChar('t');
            file->FieldWriteDouble(record->mData[0]);
            file->FieldWriteDouble(record->mData[1]);
            file->FieldWriteDouble(record->GetBias());
        } else if (mode == Attr::USER || mode == (Attr::USER | Attr::BREAK)) {
            file->FieldWriteChar(mode == Attr::USER ? 's' : 'b');
            file->FieldWriteDouble(record->mData[0]);
            file->FieldWriteDouble(record->mData[1]);
            WriteWeighted(file, record);
        } else if (version >= 4005) {
            if (record->mData[0] == 0.0f && record->mData[1] == 0.0f) {
                file->FieldWriteChar('a');
            } else {
                file->FieldWriteChar((flags & Attr::BREAK) ? 'q' : 'p');
                file->FieldWriteDouble(record->mData[0]);
                file->FieldWriteDouble(record->mData[1]);
                WriteWeighted(file, record);
            }
            file->FieldWriteChar((flags & Attr::CLAMP) ? 'c' : 'n');
        } else {
            const bool hasAuto =
                record->mData[0] != 0.0f || (i > 0 && KeyGetDataFloat(i - 1, 1) != 0.0f);
            const bool last = i == mKeyCount - 1;
            if (hasAuto) {
                file->FieldWriteChar((flags & Attr::BREAK) ? 'b' : 's');
                file->FieldWriteDouble(KeyGetRightDerivative(i));
                file->FieldWriteDouble(last ? 0.0 : double(KeyGetLeftDerivative(i + 1)));
                WriteWeighted(file, record);
            } else if (!last && (IsCubicUser(KeyGetFlags(i + 1)) || NextWrittenAsUser(i))) {
                file->FieldWriteChar('d');
                file->FieldWriteDouble(KeyGetLeftDerivative(i + 1));
                WriteWeighted(file, record);
            } else {
                file->FieldWriteChar('a');
            }
        }
    }
    file->FieldWriteEnd();
}

// ----- Reading -----

void KFCurve::FbxRetrieveExtrapolation(KFbx* file) {
    struct Side {
        const char* name;
        int* mode;
        int* count;
    };
    for (const Side& side :
         {Side{"Pre-Extrapolation", &mPreExtrapolation, &mPreExtrapolationCount},
          Side{"Post-Extrapolation", &mPostExtrapolation, &mPostExtrapolationCount}}) {
        if (!file->FieldReadBegin(side.name)) continue;
        if (file->FieldReadBlockBegin()) {
            *side.mode = ExtrapolationMode(file->FieldReadCharNamed("Type", '0'));
            CallbackAddEvent(EVENT_KEY_ATTRIBUTE, -1);
            *side.count = file->FieldReadIntNamed("Repetition", 0);
            CallbackAddEvent(EVENT_KEY_ATTRIBUTE, -1);
            file->FieldReadBlockEnd();
        }
        file->FieldReadEnd();
    }
}

void KFCurve::FbxRetrieve(KFbx* file) {
    int count = 0;
    if (file->FieldReadBegin("KeyTime")) {
        const int64_t* times = file->FieldReadInt64Array(count);
        file->FieldReadEnd();
        if (count > 0 && times) {
            // The array's copy lives in the file until the next read; keep ours.
            std::vector<int64_t> copy(times, times + count);
            AllocateKeyBuffer(count);
            for (int i = 0; i < count; ++i) Key(i) = KFCurveKeyData{copy[size_t(i)], nullptr, 0.0f};
            mKeyCount = count;
        } else {
            count = 0;
        }
    }
    if (count > 0) {
        int n = 0;
        if (file->FieldReadBegin("KeyValueFloat")) {
            const float* values = file->FieldReadFloatArray(n);
            for (int i = 0; values && i < std::min(n, count); ++i) Key(i).mValue = values[i];
            file->FieldReadEnd();
        } else if (file->FieldReadBegin("KeyValueDouble")) {
            const double* values = file->FieldReadDoubleArray(n);
            for (int i = 0; values && i < std::min(n, count); ++i)
                Key(i).mValue = ToFloat(values[i]);
            file->FieldReadEnd();
        }
        std::vector<int32_t> flags, runs;
        std::vector<float> data;
        if (file->FieldReadBegin("KeyAttrFlags")) {
            const int32_t* array = file->FieldReadIntArray(n);
            if (array) flags.assign(array, array + n);
            file->FieldReadEnd();
        }
        if (file->FieldReadBegin("KeyAttrDataFloat")) {
            const float* array = file->FieldReadFloatArray(n);
            if (array) data.assign(array, array + n);
            file->FieldReadEnd();
        }
        if (file->FieldReadBegin("KeyAttrRefCount")) {
            const int32_t* array = file->FieldReadIntArray(n);
            if (array) runs.assign(array, array + n);
            file->FieldReadEnd();
        }
        // Runs past the keys are cut; keys that no run reaches take the default record.
        int key = 0;
        for (size_t r = 0; r < flags.size() && r < runs.size() && key < count; ++r) {
            const int length = std::min(runs[r], count - key);
            if (length <= 0) continue;
            Attr* record = KFCurveStorage::Holder()->Take();
            record->mFlags = uint32_t(flags[r]);
            for (int w = 0; w < 4; ++w) {
                const size_t at = r * 4 + size_t(w);
                record->SetWord(w, at < data.size() ? std::bit_cast<uint32_t>(data[at]) : 0u);
            }
            record->mRefCount = length;
            for (int k = 0; k < length; ++k) Key(key++).mAttribute = record;
        }
        if (key < count || flags.size() != runs.size() || data.size() != flags.size() * 4)
            mRetrieveRepairs += std::max(1, count - key);
        Attr* fallback = GetDefaultAttribute();
        for (; key < count; ++key) {
            Key(key).mAttribute = fallback;
            ++fallback->mRefCount;
        }
    }
    FbxRetrieveExtrapolation(file);
}

namespace {

// Reads the weighted letter and the weights it announces into the record.
void ReadWeighted(KFbx* file, Attr& record) {
    const char letter = file->FieldReadChar();
    uint32_t bits = 0;
    if (letter == 'r') bits = Attr::RIGHT_WEIGHTED;
    if (letter == 'l') bits = Attr::NEXT_LEFT_WEIGHTED;
    if (letter == 'a') bits = Attr::WEIGHTED;
    record.mFlags = (record.mFlags & ~Attr::WEIGHTED) | bits;
    if (bits & Attr::RIGHT_WEIGHTED)
        record.mWeight[0] = Attr::ScaleWeight(ToFloat(file->FieldReadDouble()));
    if (bits & Attr::NEXT_LEFT_WEIGHTED)
        record.mWeight[1] = Attr::ScaleWeight(ToFloat(file->FieldReadDouble()));
}

void SetTangent(Attr& record, uint32_t mode) {
    uint32_t tangent = mode & Attr::TANGENT_BYTE;
    if ((record.mFlags & Attr::INTERPOLATION) == Attr::CUBIC && (mode & Attr::AUTO))
        tangent |= Attr::PLAIN_SLOPE;
    record.mFlags = (record.mFlags & ~Attr::TANGENT_BYTE) | tangent;
}

}  // namespace

// In the 4004 form an auto key with auto values is written as a user key; the key before
// it then gives its next-left side as a derivative too.
bool KFCurve::NextWrittenAsUser(int i) const {
    const uint32_t next = KeyGetFlags(i + 1);
    const uint32_t mode = next & Attr::TANGENT_MODE;
    return (next & Attr::INTERPOLATION) == Attr::CUBIC && (mode == 0x100 || mode == 0x900) &&
           (KeyGetDataFloat(i, 1) != 0.0f || KeyGetDataFloat(i + 1, 0) != 0.0f);
}

bool KFCurve::IsCubicUser(uint32_t flags) {
    return (flags & Attr::INTERPOLATION) == Attr::CUBIC && (flags & Attr::USER);
}

void KFCurve::RetrieveListKeys(KFbx* file, int version, int count, std::vector<int>& bad) {
    const bool binary = file->IsBinary();
    const char firstType = file->FieldGetValueType();
    Attr* fallback = GetDefaultAttribute();
    Attr* lastRecord = nullptr;
    int64_t lastGoodTime = 0;
    bool haveGood = false;
    bool previousOldB = false;
    auto nextIs = [&](char type) { return !binary || file->FieldGetValueType() == type; };
    auto remaining = [&]() { return file->FieldGetRemainingValueCount() > 0; };
    auto readFloat = [&]() { return ToFloat(file->FieldReadDouble()); };
    for (int k = 0; k < count && remaining(); ++k) {
        bool isBad = false;
        int64_t time = KTime::INFINITE;
        if (binary)
            while (remaining() && file->FieldGetValueType() != firstType) file->FieldReadDouble();
        if (binary && (!remaining() || file->FieldGetValueType() != firstType)) {
            isBad = true;
        } else {
            time = file->FieldReadTime().Get();
            if (time == KTime::MINUS_INFINITE) isBad = true;
        }
        Attr temp;
        temp.mWeight[0] = temp.mWeight[1] = Attr::DEFAULT_WEIGHT;
        temp.mRefCount = 1 << 30;  // never released while it stands in
        MakeRoom(k + 1);
        Key(k) = KFCurveKeyData{time, &temp, 0.0f};
        mKeyCount = k + 1;
        if (!nextIs('D') && !nextIs('F')) {
            isBad = true;
        } else {
            Key(k).mValue = readFloat();
        }
        const uint32_t previousFlags = k > 0 ? KeyGetFlags(k - 1) : 0;
        const bool previousCubic = (previousFlags & Attr::INTERPOLATION) == Attr::CUBIC;
        const bool previousTcb = previousCubic && (previousFlags & Attr::TANGENT_MODE) == Attr::TCB;
        auto setPreviousData1 = [&](float value) {
            if (k > 0) KeyGetAttribute(k - 1)->mData[1] = value;
        };
        auto clearPreviousWeight = [&]() {
            if (k == 0 || version < 4002) return;
            Attr* previous = KeyGetAttribute(k - 1);
            previous->mFlags &= ~Attr::NEXT_LEFT_WEIGHTED;
            previous->mWeight[1] = Attr::DEFAULT_WEIGHT;
        };
        const char letter = nextIs('C') && remaining() ? file->FieldReadChar() : '\0';
        bool oldStyle = false, oldB = false, readClamp = false;
        switch (letter) {
            case 'A':
            case 'C':
            case 'Z':
            case 'L': {
                const bool constant = letter != 'L';
                temp.SetInterpolation(constant ? Attr::CONSTANT : Attr::LINEAR);
                if (constant && version >= 4004 && remaining() && nextIs('C')) {
                    if (file->FieldReadChar() == 'n') temp.mFlags |= Attr::CONSTANT_NEXT;
                }
                if (version < 4004 && previousCubic && (previousFlags & Attr::AUTO))
                    KeySetLeftAuto(k, 100.0f);
                break;
            }
            case 'U': {
                temp.SetInterpolation(Attr::CUBIC);
                const char tangent = (remaining() && nextIs('C')) ? file->FieldReadChar() : 'a';
                switch (tangent) {
                    case 'A':
                    case 'a':
                        SetTangent(temp, Attr::AUTO);
                        clearPreviousWeight();
                        if (version < 4004) {
                            temp.mData[0] = (previousFlags & Attr::INTERPOLATION) == Attr::LINEAR
                                                ? -100.0f
                                                : 0.0f;
                            if (previousCubic && (previousFlags & Attr::USER))
                                setPreviousData1(0.0f);
                        }
                        if (version == 4000) temp.mData[1] = readFloat();
                        readClamp = true;
                        break;
                    case 'D':
                    case 'd':
                        SetTangent(temp, Attr::AUTO);
                        clearPreviousWeight();
                        temp.mData[1] = readFloat();
                        if (version >= 4002) ReadWeighted(file, temp);
                        readClamp = true;
                        break;
                    case 'P':
                    case 'p':
                    case 'Q':
                    case 'q': {
                        const bool broken = tangent == 'Q' || tangent == 'q';
                        SetTangent(temp, broken ? (Attr::AUTO | Attr::BREAK) : Attr::AUTO);
                        temp.mData[0] = readFloat();
                        temp.mData[1] = readFloat();
                        ReadWeighted(file, temp);
                        if (!broken && k > 0 &&
                            std::fabs(KeyGetLeftAuto(k, false) + KeyGetRightAuto(k, false)) >
                                0.001f)
                            temp.mFlags |= Attr::BREAK;
                        readClamp = true;
                        break;
                    }
                    case 'S':
                    case 's':
                    case 'B':
                    case 'b': {
                        const bool broken = tangent == 'B' || tangent == 'b';
                        SetTangent(temp, broken ? (Attr::USER | Attr::BREAK) : Attr::USER);
                        temp.mData[0] = readFloat();
                        temp.mData[1] = readFloat();
                        if (version >= 4002) ReadWeighted(file, temp);
                        if (version < 4000 && previousCubic && (previousFlags & Attr::AUTO))
                            setPreviousData1(temp.mData[0]);
                        break;
                    }
                    case 'T':
                    case 't': {
                        const float t = readFloat(), c = readFloat(), b = readFloat();
                        temp.SetTCB(t, c, b);
                        break;
                    }
                    default:
                        isBad = true;
                        break;
                }
                break;
            }
            case 'T': {
                oldStyle = true;
                temp.SetInterpolation(Attr::CUBIC);
                const float t = readFloat(), c = readFloat(), b = readFloat();
                temp.SetTCB(t, c, b);
                break;
            }
            case 'B':
            case 'H':
            case 'I':
            case 'O':
            case 'R': {
                oldStyle = true;
                oldB = letter == 'B';
                temp.SetInterpolation(Attr::CUBIC);
                const char second = (remaining() && nextIs('C')) ? file->FieldReadChar() : 'a';
                if (second == 'A' || second == 'a') {
                    SetTangent(temp, Attr::AUTO);
                } else if (second == 'B' || second == 'b') {
                    SetTangent(temp, Attr::USER | Attr::BREAK);
                    const float left = readFloat();
                    if (!previousTcb) setPreviousData1(left);
                    temp.mData[0] = readFloat();
                } else {
                    SetTangent(temp, Attr::USER);
                    const float both = readFloat();
                    if (!previousTcb) setPreviousData1(both);
                    temp.mData[0] = both;
                }
                break;
            }
            default:
                isBad = true;
                break;
        }
        if (readClamp && version >= 4005) {
            const char clamp = (remaining() && nextIs('C')) ? file->FieldReadChar() : 'n';
            if (!SetClampLetter(temp, clamp, version)) isBad = true;
        }
        if (oldStyle) {
            if (previousOldB && k > 0) {
                const double span = Seconds(k - 1, k);
                Attr* previous = KeyGetAttribute(k - 1);
                const float pv = Key(k - 1).mValue;
                if (span > 0.0) {
                    previous->mData[0] = float(3.0 * (previous->mData[0] - pv) / span);
                    previous->mData[1] =
                        oldB ? float(-3.0 * (previous->mData[1] - Key(k).mValue) / span) : 0.0f;
                }
            }
            previousOldB = oldB;
        }
        if (!isBad && haveGood && time <= lastGoodTime) isBad = true;
        if (!isBad) {
            lastGoodTime = time;
            haveGood = true;
        }
        temp.mRefCount = 0;
        Attr* record = SharedRecord(temp, lastRecord, fallback);
        lastRecord = record;
        ++record->mRefCount;
        Key(k).mAttribute = record;
        if (isBad) bad.push_back(k);
    }
}

void KFCurve::ConvertOldKeys() {
    const int last = mKeyCount - 1;
    auto flagsOf = [&](int i) { return KeyGetFlags(i); };
    auto cubicMode = [&](int i, uint32_t mode) {
        const uint32_t f = flagsOf(i);
        return (f & Attr::INTERPOLATION) == Attr::CUBIC && (f & Attr::TANGENT_MODE) == mode;
    };
    auto makeUser = [&](int i, uint32_t mode, float d0, float d1) {
        Attr* record = KeyGetAttribute(i);
        record->SetInterpolation(Attr::CUBIC);
        record->mFlags = (record->mFlags & ~Attr::TANGENT_BYTE) | mode;
        record->mData[0] = d0;
        record->mData[1] = d1;
    };
    {
        Attr* record = KeyGetAttribute(last);
        record->SetInterpolation(Attr::CUBIC);
        SetTangent(*record, Attr::AUTO);
    }
    for (int k = last; k >= 1; --k) {
        const uint32_t kf = flagsOf(k), pf = flagsOf(k - 1);
        const bool pCubic = (pf & Attr::INTERPOLATION) == Attr::CUBIC;
        const uint32_t pMode = pf & Attr::TANGENT_MODE;
        if (cubicMode(k, Attr::USER) && pCubic && pMode == Attr::TCB) {
            KeyGetAttribute(k)->mFlags |= Attr::BREAK;
        } else if ((kf & Attr::INTERPOLATION) == Attr::LINEAR && pCubic && pMode == Attr::TCB) {
            const float d = KeyGetRightDerivative(k);
            makeUser(k, Attr::USER | Attr::BREAK, d, d);
        } else if (cubicMode(k, Attr::AUTO) || cubicMode(k, Attr::AUTO | Attr::BREAK)) {
            float m = 0.0f;
            if (k + 1 == last)
                m = (Key(last).mValue - Key(k).mValue) / float(Seconds(k, last));
            else if (k < last)
                m = KeyGetRightDerivative(k + 1);
            if (pCubic && (pMode == Attr::USER || pMode == (Attr::USER | Attr::BREAK))) {
                makeUser(k, Attr::USER, KeyGetDataFloat(k - 1, 1), m);
            } else if (pCubic && pMode == Attr::TCB) {
                const Attr* p = Key(k - 1).mAttribute;
                const float t = p->mData[0], c = p->mData[1], b = p->GetBias();
                KeyGetAttribute(k)->SetTCB(t, c, b);
                if (k < last) makeUser(k, Attr::USER, KeyGetLeftDerivative(k), m);
            } else if ((pf & Attr::INTERPOLATION) == Attr::CONSTANT) {
                makeUser(k, Attr::USER, 0.0f, m);
            }
        }
    }
    for (int i = 1; i <= last; ++i) {
        const uint32_t pf = flagsOf(i - 1), kf = flagsOf(i);
        if (!cubicMode(i - 1, Attr::AUTO)) continue;
        if ((kf & Attr::INTERPOLATION) != (pf & Attr::INTERPOLATION) || !(kf & Attr::AUTO))
            makeUser(i - 1, Attr::USER, KeyGetRightDerivative(i - 1), KeyGetRightDerivative(i));
    }
    for (int k = last - 1; k >= 1; --k) {
        if (!cubicMode(k, Attr::TCB)) continue;
        const uint32_t pf = flagsOf(k - 1);
        const uint32_t pMode = pf & Attr::TANGENT_MODE;
        if ((pf & Attr::INTERPOLATION) != Attr::CUBIC ||
            (pMode != Attr::USER && pMode != (Attr::USER | Attr::BREAK)))
            continue;
        const int n = k + 1;
        const float right = KeyGetRightDerivative(k);
        float incoming = 0.0f;
        if (cubicMode(n, Attr::TCB)) {
            incoming = KeyGetLeftDerivative(n);
        } else {
            const Attr* record = Key(k).mAttribute;
            const float t = record->mData[0], c = record->mData[1], b = record->GetBias();
            const float in = (Key(n).mValue - Key(k).mValue) / float(Seconds(k, n));
            if (n < last) {
                const float out = (Key(n + 1).mValue - Key(n).mValue) / float(Seconds(n, n + 1));
                incoming = (1.0f - t) / 2.0f *
                           ((1.0f - c) * (1.0f + b) * in + (1.0f + c) * (1.0f - b) * out);
            } else {
                incoming = (1.0f - t) * (1.0f - c) * (1.0f + b) * in;
            }
        }
        makeUser(k, Attr::USER | Attr::BREAK, right, incoming);
    }
}

bool KFCurve::FbxRetrieveLegacy(KFbx* file, bool defaultOnly, bool readColor) {
    if (!file) return false;
    mRetrieveRepairs = 0;
    mFlags &= ~NOTIFY;
    KeyClear();
    mValue = ToFloat(file->FieldReadDouble());
    CallbackAddEvent(EVENT_VALUE, -1);
    file->FieldReadEnd();
    std::vector<int> bad;
    int version = 0;
    if (!defaultOnly) {
        version = file->FieldReadIntNamed("KeyVer", 0);
        if (version >= 4007) {
            FbxRetrieve(file);
        } else {
            const int count = file->FieldReadIntNamed("KeyCount", 0);
            if (count > 0 && file->FieldReadBegin("Key")) {
                KeyClear();
                // Every key takes at least three values: the count is held to what is there.
                const int available = file->FieldGetRemainingValueCount() / 3;
                RetrieveListKeys(file, version, std::min(count, available), bad);
                file->FieldReadEnd();
            }
            FbxRetrieveExtrapolation(file);
        }
        if (readColor && file->FieldReadBegin("Color")) {
            for (float& channel : mColor) channel = ToFloat(file->FieldReadDouble());
            file->FieldReadEnd();
        }
    }
    mRetrieveRepairs += int(bad.size());
    for (auto it = bad.rbegin(); it != bad.rend(); ++it) KeyRemove(*it);
    if (version < 4000 && mKeyCount > 0) ConvertOldKeys();
    mEvent.Clear();
    mFlags |= NOTIFY;
    KeyAttrShare(0, mKeyCount);
    return true;
}

bool KFCurve::Retrieve(KFbx* file, bool defaultOnly, bool readColor) {
    if (!file || !file->FieldReadBegin("Default")) return false;
    return FbxRetrieveLegacy(file, defaultOnly, readColor);
}

KFCurve* KFCurve::RetrieveInto(KFbx* file, KFCurve* curve, bool defaultOnly, bool readColor) {
    if (!file || !file->FieldReadBegin("Default")) return nullptr;
    if (curve)
        curve->KeyClear();
    else
        curve = Create();
    if (curve) curve->FbxRetrieveLegacy(file, defaultOnly, readColor);
    return curve;
}

KFCurve* KFCurve::CreateFromFbx(KFbx* file, bool defaultOnly, bool readColor) {
    return RetrieveInto(file, nullptr, defaultOnly, readColor);
}

}  // namespace QOR::Fbx
