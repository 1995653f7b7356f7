#pragma once
// The program's mouse cursors: 20 numbered slots with images, the current
// slot, the choice between the system cursor and custom cursors made from
// images, and a clock for animated cursor images. Slot images that fit a
// system cursor become colour cursors; larger ones are drawn in software.
//
// Slot numbers shown by widgets: 0 the arrow, 1 the hand, 3 the text beam.

#include "framework/graphics/FloatRect.h"
#include "platform/cursor/Cursor.h"

namespace Lark {

class Graphics;
class Image;

class ICursorManager {
public:
    static constexpr int kSlotCount = 20;

    ICursorManager() = default;
    virtual ~ICursorManager() = default;
    ICursorManager(const ICursorManager&) = delete;
    ICursorManager& operator=(const ICursorManager&) = delete;

    // Per-frame cursor choice.
    virtual void Update() {}
    virtual bool DrawsSoftwareCursor();
    virtual void ShowSystemCursor() = 0;
    virtual void HideSystemCursor() = 0;
    virtual void ShowArrowCursor() = 0;
    virtual void SetSystemCursor(int slot) = 0;
    virtual void CreateBuiltinCursors() = 0;
    virtual void DestroyBuiltinCursors() = 0;
    virtual void SetCursorVisible(bool on);
    virtual void SetCustomCursors(bool on);
    // False while touch input is active, else the custom-cursors flag.
    virtual bool UsesCustomCursors();
    // Stores the slot's images (not owned). A slot outside 0 to 19 is
    // refused: false, nothing stored.
    virtual bool SetCursorImages(int slot, Image* image, Image* alternative);
    virtual bool SetCursorImage(int slot, Image* image);
    virtual void SetCurrentCursor(int slot);
    virtual int GetCurrentCursor();
    virtual void DrawSoftwareCursor(Graphics* g);

    // Once per frame: Update, then the clock moves on by the frame time.
    void AdvanceTime(float frameTime);
    bool UsesSystemCursor();
    // The source rectangle of the cell an (animated) cursor image shows now.
    FloatRect GetCursorCellRect(Image* image);

    Image* GetCursorImage(int slot) const;
    Image* GetAlternativeImage(int slot) const;
    bool IsCursorVisible() const { return cursorsVisible; }
    bool GetCustomCursorsFlag() const { return customCursors; }
    float GetElapsedTime() const { return elapsed; }

protected:
    static bool ValidSlot(int slot) { return slot >= 0 && slot < kSlotCount; }

    float elapsed = 0.0f;
    Image* images[kSlotCount] = {};
    Image* alternatives[kSlotCount] = {};
    int currentSlot = 0;
    bool cursorsVisible = true;
    bool customCursors = true;
};

class WinCursorManager : public ICursorManager {
public:
    WinCursorManager() = default;
    // Destroys every custom cursor (and the built-in ones if still there).
    ~WinCursorManager() override;

    void Update() override;
    bool DrawsSoftwareCursor() override;
    void ShowSystemCursor() override;
    void HideSystemCursor() override;
    void ShowArrowCursor() override;
    void SetSystemCursor(int slot) override;
    void CreateBuiltinCursors() override;
    void DestroyBuiltinCursors() override;
    void SetCustomCursors(bool on) override;
    bool SetCursorImages(int slot, Image* image, Image* alternative) override;
    void SetCurrentCursor(int slot) override;

    // The cursor choice of Update, given whether the application is running
    // and shows its cursor.
    void UpdateCursor(bool applicationShowsCursor);
    // Hides once and shows once; true when the count is then not negative.
    bool IsSystemCursorShown();
    // A colour cursor from an image no larger than the system cursor;
    // pixels with alpha above 60 are opaque. Null when none can be made.
    Platform::CursorHandle CreateColorCursor(Image* image, int hotX, int hotY);

    Platform::CursorHandle GetCustomCursor(int slot) const;
    Platform::CursorHandle GetAlternativeCursor(int slot) const;
    Platform::CursorHandle GetPointingHand() const { return pointingHand; }
    Platform::CursorHandle GetOpenHand() const { return openHand; }

private:
    // Lowers the show count until the cursor is hidden.
    void HideCompletely();
    // A system cursor of the given kind, made once and kept.
    Platform::CursorHandle SystemCursor(Platform::SystemCursorKind kind);
    void DestroySlotCursors(int slot);

    Platform::CursorHandle pointingHand = nullptr;
    Platform::CursorHandle openHand = nullptr;
    Platform::CursorHandle custom[kSlotCount] = {};
    Platform::CursorHandle customAlternative[kSlotCount] = {};
    Platform::CursorHandle systemCursors[11] = {};
};

}  // namespace Lark
