// TextureSearch: finds the image file a texture name from a scene file means. Scene files
// carry the paths of the machine they were made on ("D:\work\models\maps\wood.jpg"), names
// whose extension an exporter cut ("wood.jp"), several quoted names run together
// ("wood.png""wood.gif") and names in another letter case; the file usually lies beside the
// scene or in a folder near it.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace QOR::TextureSearch {

// What the searches of one import learned of the file system: the folders they read and the
// paths they found to be files or not. Later searches of the import answer from it instead of
// asking again, and find what they would have found by asking. It belongs to one import and is
// dropped (or forgotten) when the import ends, so that a file added after it is found by the
// next one. A reading of an absolute folder is shared with later imports while one status of
// the folder shows it unchanged (Platform::FolderVersion), which is no answer to reuse when it
// changed.
class Memory {
public:
    Memory();
    ~Memory();
    Memory(const Memory&) = delete;
    Memory& operator=(const Memory&) = delete;

    // The caller found that the path names nothing (its status could not be read).
    void NoteMissing(const std::string& path);
    void Forget();

    struct Folder;
    // Whether the path is a regular file (links followed): known missing when a reading of its
    // folder did not show its name, else asked once.
    bool IsFile(const std::string& path);
    // Whether the path is a regular file (links followed), asked once.
    bool AskIsFile(const std::string& path);
    // The folder's names as a reading gives them, read once.
    const Folder& Read(const std::string& folder);

private:
    std::unordered_map<std::string, bool> m_files;
    std::unordered_map<std::string, std::shared_ptr<const Folder>> m_folders;
};

// The names the text stands for, most likely first: each of several quoted names run
// together, without their quotes; a single name as it is. Empty names are left out.
std::vector<std::string> SplitNames(const std::string& text);

// Whether the name is a path written where paths have drive letters, which names no file
// of this machine as it stands: from a drive ("C:\maps\wood.jpg"), from the root of the
// current drive ("\maps\wood.jpg") or on another machine ("\\host\share\wood.jpg").
bool IsForeignPath(const std::string& name);

// A path from the root of the current drive ("\maps\wood.jpg") is taken from the scene's
// folder (".\maps\wood.jpg"), as a user who copied the folders together expects; any other
// name is returned as it is.
std::string FromSceneFolder(const std::string& name);

// The path of the existing file the texture name means for a scene in sceneFolder, or an
// empty string. Tried in order: the name as a path (absolute, or relative to the scene's
// folder; a foreign path is never taken as a path of this machine, and one from the root
// of the drive is taken from the scene's folder); then the trailing parts of the name
// ("wood.jpg", "maps/wood.jpg", ...) below the scene's folder and up to three folders above
// it. In each folder a file of the same name in another letter case, or one whose name the
// given name begins with and which is at most two characters longer (a cut extension), also
// counts. A scene folder inside an archive (".qorz", ".zip") is searched the same way among
// the archive's members, whose names ignore case (a cut extension is not completed there),
// and never above the archive's root. With memory, what earlier searches of the same import
// learned is used and what this one learns is added.
std::string Locate(const std::string& name, const std::string& sceneFolder,
                   Memory* memory = nullptr);

}  // namespace QOR::TextureSearch
