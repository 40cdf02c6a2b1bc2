#include "Corvane_iOS/App/Foundation/CXUtils.h"

#include "Platform/Foundation/FileManager.h"

URL CXUtils::documentsDirectory() {
    return FileManager::defaultManager().urls(SearchPathDirectory::documentDirectory).front();
}

Result<URL> CXUtils::documentsSubfolder(const std::string& name) {
    auto& files = FileManager::defaultManager();
    std::string path = files.documentsDirectory() + "/" + name;
    bool isDirectory = false;
    if (!files.fileExists(path, &isDirectory) || !isDirectory) {
        if (auto failure = files.createDirectory(path, true)) return *failure;
    }
    return URL::fileURLWithPath(path, true);
}

URL CXUtils::relocatedDownloadURL(const URL& url) {
    if (url.deletingLastPathComponent().lastPathComponent() != "Lumora_Downloads") return url;
    std::string documents = FileManager::defaultManager().documentsDirectory();
    if (documents.empty()) return url;
    return URL::fileURLWithPath(documents + "/Lumora_Downloads/" + url.lastPathComponent(), false);
}

std::optional<std::string> trailingPath(std::string_view path, std::string_view separator) {
    std::string text(path);
    if (separator.empty()) {
        size_t at = text.find("/Documents/");
        if (at == std::string::npos) return text;
        std::string prefix = text.substr(0, at) + "/Documents";
        std::string result;
        size_t from = 0;
        for (size_t hit; (hit = text.find(prefix, from)) != std::string::npos; from = hit + prefix.size()) {
            result.append(text, from, hit - from);
        }
        result.append(text, from, std::string::npos);
        return result;
    }
    size_t at = text.rfind(separator);
    if (at == std::string::npos) return text;
    return text.substr(at + separator.size());
}
