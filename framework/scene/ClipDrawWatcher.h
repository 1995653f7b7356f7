#pragma once
// Hears what the clip tree draws, for tools and tests that check screens from
// what reaches the renderer: each clip's drawing as it begins and ends (its
// content and its children are drawn in between) and each text as it is
// drawn, inside a clip or on its own. One watcher at a time, on the drawing
// thread; a normal run has none.

namespace Lark {

class ClipBase;
class TRenderableString2;

class ClipDrawWatcher {
public:
    virtual ~ClipDrawWatcher() = default;
    virtual void ClipBegins(const ClipBase& clip) = 0;
    virtual void ClipEnds(const ClipBase& clip) = 0;
    virtual void TextBegins(const TRenderableString2& text) = 0;
    virtual void TextEnds(const TRenderableString2& text) = 0;
};

// Null stops the watching.
void SetClipDrawWatcher(ClipDrawWatcher* watcher);
ClipDrawWatcher* GetClipDrawWatcher();

}  // namespace Lark
