/*
 * Answers path, file and folder requests through POSIX calls, reporting a failed call as an empty
 * string, false or an empty list. Nothing is cached between calls, but the working folder belongs
 * to the whole process, so changing it changes what relative paths mean everywhere. Only
 * MakeFolderTree and FindFiles treat a backslash as a separator; the other functions pass it on as
 * part of a name.
 */
#include <dirent.h>
#include <fnmatch.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/Platform.h"

namespace Platform {

std::string GetExecutablePath()
{
    std::string buffer(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink adds no terminator and does not report truncation, so a result that fills the
    // buffer may be cut and is refused.
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) {
        return {};
    }
    buffer.resize(static_cast<size_t>(n));
    return buffer;
}

std::string GetExecutableFolder()
{
    const std::string path = GetExecutablePath();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    // For "/opt/game/run" this gives "/opt/game"; for "/run" the root's slash must stay.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string GetWorkingFolder()
{
    std::string buffer(4096, '\0');
    if (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        return {};
    }
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

bool SetWorkingFolder(const std::string& folder) { return !folder.empty() && ::chdir(folder.c_str()) == 0; }

std::string GetUserDataFolder()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // The XDG rules ignore relative values.
    if (xdg != nullptr && xdg[0] == '/') {
        std::string s = xdg;
        while (s.size() > 1 && s.back() == '/') {
            s.pop_back();
        }
        return s;
    }
    std::string home;
    const char* h = std::getenv("HOME");
    if (h != nullptr && h[0] != '\0') {
        home = h;
    } else {
        const passwd* pw = ::getpwuid(::getuid());
        if (pw != nullptr && pw->pw_dir != nullptr) {
            home = pw->pw_dir;
        }
    }
    while (home.size() > 1 && home.back() == '/') {
        home.pop_back();
    }
    // A home of "/" would otherwise give "//.local/share".
    if (home == "/") {
        home.clear();
    }
    return home + "/.local/share";
}

bool FolderExists(const std::string& path)
{
    struct stat st {};
    // stat follows symbolic links, so a link to a folder counts as a folder.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool MakeFolder(const std::string& path)
{
    if (path.empty()) {
        return false;
    }
    if (::mkdir(path.c_str(), 0777) == 0) {
        return true;
    }
    // EEXIST is also set when a plain file has that name, so the type is checked.
    return errno == EEXIST && FolderExists(path);
}

bool MakeFolderTree(const std::string& path)
{
    std::string p = path;
    for (char& c : p) {
        if (c == '\\') {
            c = '/';
        }
    }
    while (p.size() > 1 && p.back() == '/') {
        p.pop_back();
    }
    if (p.empty()) {
        return false;
    }
    // Starts at 1 to skip a leading "/". For "a//b/c" it makes "a" and "a//b", and the last call
    // makes the whole path. Results here are ignored, since that last call fails if a parent is
    // absent.
    for (size_t i = 1; i < p.size(); ++i) {
        if (p[i] == '/' && p[i - 1] != '/') {
            MakeFolder(p.substr(0, i));
        }
    }
    return MakeFolder(p);
}

bool DeleteFile(const std::string& path)
{
    struct stat st {};
    // lstat looks at a link itself, so a link to a folder can be deleted and its target stays.
    if (path.empty() || ::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        return false;
    }
    return ::unlink(path.c_str()) == 0;
}

std::vector<FoundFile> FindFiles(const std::string& pattern)
{
    std::vector<FoundFile> found;
    std::string folder = ".";
    std::string namePattern = pattern;
    const size_t sep = pattern.find_last_of("/\\");
    if (sep != std::string::npos) {
        folder = sep == 0 ? std::string("/") : pattern.substr(0, sep);
        namePattern = pattern.substr(sep + 1);
        for (char& c : folder) {
            if (c == '\\') {
                c = '/';
            }
        }
    }
    if (namePattern.empty()) {
        return found;
    }
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return found;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        // Without FNM_PERIOD, "*" also matches names that begin with a dot.
        if (::fnmatch(namePattern.c_str(), name.c_str(), FNM_CASEFOLD) != 0) {
            continue;
        }
        FoundFile f;
        f.name = name;
        // The entry's name is relative to the searched folder, so it is joined before the check.
        f.isFolder = FolderExists(folder + "/" + name);
        found.push_back(std::move(f));
    }
    ::closedir(dir);
    return found;
}

}  // namespace Platform
