// ArchiveAccess: the seam through which the system layer reads members of archives
// (".qorz" packages and zip files). The archive classes live in the object layer, above
// this one; that layer installs its implementation at start-up with
// System::SetArchiveAccess. Until then every archive path fails to load.
#pragma once

#include <cstdint>
#include <string>

namespace QOR {

class ArchiveAccess {
public:
    virtual ~ArchiveAccess() = default;

    // Reads one member of the archive at archivePath, opening the archive (and keeping it
    // open in the archive map) when it is not open yet. The buffer is allocated with
    // new[] and released by the caller with delete[]. False, with a null buffer and a
    // length of 0, when the archive cannot be opened or the member is missing or unreadable.
    virtual bool ReadMember(const std::string& archivePath, const std::string& member,
                            char*& buffer, uint32_t& length) = 0;

    // True when the archive opens and holds the member; its uncompressed size is stored
    // through size when size is not null.
    virtual bool MemberSize(const std::string& archivePath, const std::string& member,
                            uint32_t* size) = 0;
};

}  // namespace QOR
