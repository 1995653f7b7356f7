#pragma once
// Shared by the character tests: a headless level over a small scene with
// character clips under "Characters", a walking graph and "Character...Cfg"
// rows, and a plain character made from one of the clips.

#include <memory>
#include <string>

#include "common/FakeLevel.h"
#include "framework/scene/Clip.h"
#include "framework/scene/Graph.h"
#include "framework/scene/Scene.h"
#include "game/app/Config.h"
#include "game/characters/Character.h"

namespace chartest {

// A character clip with the given children, e.g. "<clip name='AnimIdle'/>".
inline std::string CharacterClip(const std::string& name, const std::string& children,
                                 const std::string& attributes = "") {
    return "<clip name='" + name + "' " + attributes + ">" + children + "</clip>";
}

inline std::string Node(const std::string& name, float x, float y, const std::string& neighbours,
                        const std::string& id = "") {
    std::string text = "<node name='" + name + "' id='" + id + "' transx='" + std::to_string(x) + "' transy='" +
                       std::to_string(y) + "'>";
    size_t start = 0;
    while (start < neighbours.size()) {
        size_t comma = neighbours.find(',', start);
        if (comma == std::string::npos) comma = neighbours.size();
        text += "<neighbour name='" + neighbours.substr(start, comma - start) + "' weight='1'/>";
        start = comma + 1;
    }
    return text + "</node>";
}

// The scene: extra root clips, the characters, the graph and the variables.
inline std::string LevelScene(const std::string& characters, const std::string& nodes,
                              const std::string& variables, const std::string& rootClips = "") {
    return "<scene><root>" + rootClips + "<clip name='Characters'>" + characters + "</clip><graph name='Walk'>" +
           nodes + "</graph></root><variables>" + variables + "</variables></scene>";
}

struct Level {
    explicit Level(const std::string& sceneText) {
        folder.Write("level.xml", sceneText);
        level = testlevel::FakeLevel::CreateFromFile("level.xml");
        if (level && level->GetConfig()->GetAllConfigs().empty()) {
            level->GetConfig()->ReadRows(level->GetScene()->GetVariableMap());
        }
    }
    Lark::ClipPtr Clip(const std::string& path) const { return level->GetScene()->FindClip("_root." + path); }
    std::shared_ptr<Lark::TGraphNode> NodeNamed(const std::string& name) const {
        return level->GetScene()->GetGraphs().front().FindNode(name);
    }
    // A plain character over the clip "Characters.<name>" with the row of
    // that kind (none when the kind is empty).
    std::shared_ptr<TCharacter> MakeCharacter(const std::string& name, const std::string& kind = "") const {
        auto character = std::make_shared<TCharacter>();
        std::shared_ptr<TCharacterConfig> row = kind.empty() ? nullptr : level->GetConfig()->FindCharacterConfig(kind);
        if (!character->Init(character, level, Clip("Characters." + name), row)) return nullptr;
        return character;
    }

    testlevel::SceneFolder folder;
    std::shared_ptr<testlevel::FakeLevel> level;
};

}  // namespace chartest
