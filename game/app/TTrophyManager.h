#pragma once
// The hook through which the player's progress reaches trophies. The game
// profile tells it when a play session starts and whenever progress is
// saved or the playing time is taken. No trophy is defined yet: the trophy
// script is read at start-up but not interpreted, so the list stays empty.

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TApplication;

// One trophy: told of session starts and saves.
class TTrophy {
public:
    virtual ~TTrophy() = default;
    virtual void OnSessionStart() = 0;
    virtual void OnSave() = 0;
};

class TTrophyManager {
public:
    // What the application supplies at creation: an integer query and a
    // maker of trophy objects, both by name.
    using IntQuery = std::function<int(const std::string&)>;
    using TrophyFactory = std::function<std::shared_ptr<TTrophy>(const std::string&)>;

    virtual ~TTrophyManager();

    // Stores the pointers and the two functions, then reads the trophy
    // script when there is one. A missing script is no error.
    bool Init(std::weak_ptr<TTrophyManager> self, std::weak_ptr<TApplication> application, IntQuery query,
              TrophyFactory factory);

    // Tell every listed trophy, in list order.
    void OnSessionStart();
    void OnSave();

    std::size_t GetTrophyCount() const { return trophies.size(); }
    // The size in bytes of the trophy script read by Init; -1 when none was read.
    long long GetScriptSize() const { return scriptSize; }

private:
    std::weak_ptr<TTrophyManager> self;
    std::weak_ptr<TApplication> application;
    IntQuery intQuery;
    TrophyFactory factory;
    std::vector<std::shared_ptr<TTrophy>> trophies;
    long long scriptSize = -1;
};

// The trophy script read at start-up.
inline constexpr char kTrophyScriptPath[] = "properties/trophy.lua";

// Makes and initialises the manager; empty when its Init fails.
std::shared_ptr<TTrophyManager> CreateTrophyManager(std::weak_ptr<TApplication> application,
                                                    TTrophyManager::IntQuery query,
                                                    TTrophyManager::TrophyFactory factory);
