// KFbxFolder: a listing of the entries of a folder, in name order with "." and ".." first as
// the platform reports them. A pattern in the path's last part ("*.fbx") selects entries,
// ignoring case; "*.*" selects every entry, names without a dot included.
#pragma once

namespace QOR::Fbx {

class KFbxFolder {
public:
    KFbxFolder() = default;
    ~KFbxFolder() { Close(); }
    KFbxFolder(const KFbxFolder&) = delete;
    KFbxFolder& operator=(const KFbxFolder&) = delete;

    // Lists path, adding "/*.*" unless the path already holds an asterisk; the first entry
    // becomes current. The valid flag: whether there is one.
    bool Open(const char* path);
    // Creates the folder (one level; an existing folder is no error), then Open.
    bool CreateAndOpen(const char* path);
    // The next entry; false at the end (the current entry then stays).
    bool Next();
    bool IsValid() const;
    // The current entry's name; valid until the next call.
    const char* GetEntryName();
    // The characters after the last "." of the current entry's name; "" without a dot.
    const char* GetEntryExtension();
    bool IsEntryFolder() const;
    // Ends the listing; the folder may be opened again.
    void EndListing();
    // Ends the listing and releases its record.
    void Close();

    // Deletes the files directly in path (sub-folders stay), then the folder when it is
    // empty by then. A folder that cannot be listed is left alone.
    static void RemoveFolder(const char* path);

private:
    struct Listing;
    Listing* mListing = nullptr;
};

}  // namespace QOR::Fbx
