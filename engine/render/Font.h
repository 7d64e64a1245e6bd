#pragma once

#include "base/Ref.h"
#include "base/RefPtr.h"
#include "render/GlyphAtlas.h"
#include "render/Texture2D.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace eng
{

/// One glyph of a font at one size, baked into the font's atlas.
struct Glyph
{
    /// Glyph index in the font (0: the font's "missing" glyph). A glyph taken from a
    /// fallback font is numbered after the font's own glyphs (and those of the fallbacks
    /// before it), so it never kerns.
    int index = 0;
    float advance = 0.0f; ///< pen advance in pixels
    int offsetX = 0;      ///< bitmap left edge relative to the pen, pixels
    int offsetY = 0;      ///< bitmap top edge above the baseline, pixels
    int width = 0;        ///< bitmap size in pixels (0 for blank glyphs such as space)
    int height = 0;
    int atlasX = 0; ///< bitmap position in the atlas, pixels from the top left
    int atlasY = 0;
};

/// A TrueType font rendered at one pixel size (the em size). Glyphs are baked on first use
/// into a glyph atlas, which the font cache shares between all sizes of one font file. A
/// code point the font lacks is baked from the first fallback font that has it
/// (FontCache::getFallbackFonts), in that fallback's own metrics, into this font's atlas, so
/// a label still draws from one texture.
class Font : public Ref
{
public:
    /// From the whole font file; null (with a log line naming `name`) when the data is not
    /// a usable TrueType/OpenType font. Glyphs go into `atlas`, or an atlas of its own when null.
    static Font* create(std::shared_ptr<const std::vector<uint8_t>> data, float pixelSize,
                        const std::string& name, std::shared_ptr<GlyphAtlas> atlas = nullptr);
    ~Font() override;

    float getPixelSize() const { return m_pixelSize; }
    /// Pixels from the baseline up to the top of the tallest glyphs.
    float getAscent() const { return m_ascent; }
    /// Pixels from the baseline down (negative).
    float getDescent() const { return m_descent; }
    /// Distance between two baselines in pixels.
    float getLineHeight() const { return m_lineHeight; }

    /// The glyph of a code point, baked on first use. A code point neither the font nor any
    /// fallback font has gets the font's missing glyph. The reference stays valid as long as the font lives.
    const Glyph& getGlyph(char32_t codepoint);
    /// Kerning between two glyph indices in pixels (usually negative or 0).
    float getKerning(int leftGlyphIndex, int rightGlyphIndex) const;
    bool hasKerning() const { return m_hasKerning; }

    /// The atlas texture, brought up to date with every glyph baked so far.
    Texture2D* getAtlas();
    int getAtlasWidth() const { return m_atlas->getWidth(); }
    int getAtlasHeight() const { return m_atlas->getHeight(); }
    /// How many glyphs were baked (tests see the atlas being reused).
    size_t getBakedGlyphCount() const { return m_bakedCount; }

private:
    struct Impl;

    Font();
    bool init(std::shared_ptr<const std::vector<uint8_t>> data, float pixelSize, const std::string& name,
              std::shared_ptr<GlyphAtlas> atlas);
    Glyph bake(char32_t codepoint);
    /// Bakes glyph `index` of `source` (this font or one of its fallbacks) into this atlas.
    Glyph bakeFrom(const Font& source, int index);
    /// The glyph index of a code point in this font's own glyphs, 0 when it has none.
    int findGlyphIndex(char32_t codepoint) const;
    const std::vector<RefPtr<Font>>& fallbacks();
    bool glyphIsSound(int glyphIndex) const;

    std::unique_ptr<Impl> m_impl;
    std::shared_ptr<const std::vector<uint8_t>> m_data;
    std::string m_name;
    float m_pixelSize = 0.0f;
    float m_scale = 0.0f;
    float m_ascent = 0.0f;
    float m_descent = 0.0f;
    float m_lineHeight = 0.0f;
    bool m_hasKerning = false;
    bool m_fallbacksLooked = false;
    std::vector<RefPtr<Font>> m_fallbacks;

    std::array<Glyph, 128> m_asciiGlyphs{};
    std::array<bool, 128> m_asciiBaked{};
    std::unordered_map<char32_t, Glyph> m_otherGlyphs;
    /// Kerning pairs asked for so far (left index in the high half): a label laid out again
    /// (a race's clock every tenth) looks each pair up in the font's tables once.
    mutable std::unordered_map<uint64_t, float> m_kerning;
    /// The pairs met last, in front of the map: a label's few pairs (a clock's digits) are
    /// found without hashing.
    struct RecentKerning
    {
        uint64_t pair = ~uint64_t{0};
        float kerning = 0.0f;
    };
    mutable std::array<RecentKerning, 128> m_recentKerning{};
    size_t m_bakedCount = 0;

    std::shared_ptr<GlyphAtlas> m_atlas;
};

/// Fonts by (file, pixel size), each file read once and its file data and glyph atlas shared
/// by all its sizes.
class FontCache
{
public:
    static FontCache* getInstance();
    static void destroyInstance();

    /// The built-in default font file (the system's DejaVu Sans).
    static const std::string& getDefaultFontPath();
    /// The built-in font files glyphs missing from a font are taken from, in the order they
    /// are tried (empty for none).
    static const std::vector<std::string>& getFallbackFontPaths();
    /// The file a label's font name stands for: the default font for an empty name or a
    /// name that is not a font file; a name ending in ".ttf" or ".otf" is looked up through
    /// the file utilities ("" with a log line when no search path has it).
    static std::string resolveFontFile(const std::string& fontName);

    /// The font at `path` in `pixelSize`; null (logged) when the file is missing or damaged
    /// or the size is not positive. The cache keeps a reference.
    Font* getFont(const std::string& path, float pixelSize);
    /// The fallback fonts in `pixelSize`, in the order they are tried (a fallback font itself
    /// tries only those after it). A file that is missing
    /// or cannot be loaded is left out (logged once, then not tried again until the list is
    /// set again).
    std::vector<Font*> getFallbackFonts(float pixelSize);
    /// Other fallback files, tried in this order (empty for none), for fonts that have not
    /// looked for theirs yet.
    void setFallbackFontPaths(const std::vector<std::string>& paths);
    /// Drops fonts (and file data) nobody else holds.
    void removeUnusedFonts();
    void removeAllFonts();
    size_t getFontCount() const { return m_fonts.size(); }

private:
    FontCache() = default;
    std::shared_ptr<const std::vector<uint8_t>> fileData(const std::string& path);

    static FontCache* m_instance;
    std::map<std::pair<std::string, float>, RefPtr<Font>> m_fonts;
    struct FallbackFile
    {
        std::string path;
        bool failed = false;
    };
    static std::vector<FallbackFile> fallbackFiles(const std::vector<std::string>& paths);

    std::vector<FallbackFile> m_fallbacks = fallbackFiles(getFallbackFontPaths());
    std::unordered_map<std::string, std::weak_ptr<const std::vector<uint8_t>>> m_files;
    std::unordered_map<std::string, std::weak_ptr<GlyphAtlas>> m_atlases;
};

} // namespace eng
