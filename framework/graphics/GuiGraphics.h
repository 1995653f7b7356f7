#pragma once
// A drawing context that records its drawing calls and replays them later in
// one pass, so that what is drawn into it appears above the rest of the frame.

#include <memory>
#include <string>
#include <vector>

#include "framework/graphics/Graphics.h"

namespace Lark {

struct GuiCommand {
    enum Kind : int {
        kImage = 0,
        kImageTransformed = 1,
        kFillRectTransformed = 2,
        kRect = 3,
        kLine = 4,
        kImageBatch = 5,
        kText = 6,
    };

    GraphicsState state;
    int kind = 0;
    Image* image = nullptr;  // not owned
    ImageDrawParams params;
    Matrix3x3 matrix;
    uint32_t colour = 0;
    std::vector<ImageBatchItem> items;
    int count = 0;  // item count, or the justification of a text
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
    std::shared_ptr<LarkMatrix3> transform;
    std::wstring text;
};

class GuiGraphics : public Graphics {
public:
    GuiGraphics();
    ~GuiGraphics() override = default;

    void DrawString(const std::wstring& text, float x, float y, int justify,
                    const LarkMatrix3* transform) override;
    void SubmitImageTransformed(Image* image, const Matrix3x3* m,
                                const ImageDrawParams* params) override;
    void SubmitImage(Image* image, float x, float y, const ImageDrawParams* params) override;
    void SubmitFillRectTransformed(const Matrix3x3* m, float w, float h, uint32_t colour) override;
    void SubmitRect(float x, float y, float w, float h, uint32_t colour) override;
    void SubmitLine(float x1, float y1, float x2, float y2, uint32_t colour) override;
    void SubmitImageBatch(Image* image, const ImageBatchItem* items, int count) override;
    void SubmitImageQuads(Image* image, const ImageQuadItem* items, int count) override;
    // True only while the commands are replayed.
    bool DrawsImmediately() const override { return replaying != 0; }

    void ClearCommands() { commands.clear(); }
    // Replays every recorded command through the renderer, then discards them.
    void Flush();

    const std::vector<GuiCommand>& GetCommands() const { return commands; }
    bool IsReplaying() const { return replaying != 0; }
    bool IsImmediate() const { return immediate != 0; }

private:
    GuiCommand& NewCommand(int kind);

    std::vector<GuiCommand> commands;
    unsigned char replaying = 0;
    unsigned char immediate = 0;
};

// The one deferred context; takes the state of from on every call.
GuiGraphics* GetGuiGraphics(const Graphics& from);

}  // namespace Lark
