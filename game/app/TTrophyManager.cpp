/*
 * Keeps the trophy list, passes session starts and saves on to it, and measures the trophy script
 * once: CreateTrophyManager makes the manager and hands it a pointer to itself through Init, which
 * stores what it is given before it reads the script.
 */
#include "game/app/TTrophyManager.h"

#include <cstdint>
#include <vector>

#include "framework/data/FileSystem.h"

TTrophyManager::~TTrophyManager() = default;

bool TTrophyManager::Init(std::weak_ptr<TTrophyManager> selfPointer, std::weak_ptr<TApplication> app,
                          IntQuery query, TrophyFactory maker) {
    self = std::move(selfPointer);
    application = std::move(app);
    intQuery = std::move(query);
    factory = std::move(maker);

    // The script is read whole; nothing interprets it yet, so it is let go
    // again at once.
    FsHandle file = FsOpen(kTrophyScriptPath, "rb");
    if (!file) return true;
    if (FsSeek(file, 0, 2) > 0) {  // from the end
        const std::int64_t size = FsTell(file);
        if (size >= 0 && FsSeek(file, 0, 0) > 0) {
            std::vector<char> text(static_cast<std::size_t>(size) + 1, '\0');
            // The script is asked for as one item of size bytes, so a result of 1 means that all
            // of it arrived: 300 bytes read in full give a scriptSize of 300. An empty script
            // counts as read without a call and gives 0, not -1.
            const std::int64_t read = size > 0 ? FsRead(text.data(), static_cast<std::size_t>(size), 1, file) : 1;
            if (read == 1) scriptSize = size;
        }
    }
    FsClose(file);
    return true;
}

void TTrophyManager::OnSessionStart() {
    for (const auto& trophy : trophies)
        if (trophy) trophy->OnSessionStart();
}

void TTrophyManager::OnSave() {
    for (const auto& trophy : trophies)
        if (trophy) trophy->OnSave();
}

std::shared_ptr<TTrophyManager> CreateTrophyManager(std::weak_ptr<TApplication> application,
                                                    TTrophyManager::IntQuery query,
                                                    TTrophyManager::TrophyFactory factory) {
    auto manager = std::make_shared<TTrophyManager>();
    if (!manager->Init(manager, std::move(application), std::move(query), std::move(factory))) return nullptr;
    return manager;
}
