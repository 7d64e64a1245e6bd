/*
 * Turns the raw bytes of a font file into glyph bitmaps packed in an atlas, and keeps the
 * resulting fonts for reuse. Font::create checks the table directory and the fixed-size parts of
 * the tables before stb_truetype parses them, then checks the character map that the parser chose.
 * Glyphs are baked on first request: the code point is looked up in the font, then in its
 * fallbacks, the outline is walked for bounds, and the bitmap goes into the requesting font's
 * atlas. FontCache owns the fonts by path and pixel size, while file bytes and atlases are only
 * weakly held there and live as long as some font uses them.
 */
#include "render/Font.h"

#include "base/Log.h"
#include "platform/FileUtils.h"

#include <stb_truetype.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace eng
{

// ---------------------------------------------------------------------------------------
// Font file checks. The TrueType reader trusts every offset in the file, so the table
// directory and the tables it reads without bounds are checked here first.

namespace
{

// A non-owning view of the file that reads big-endian numbers. Only has() checks bounds, so u16()
// and u32() must follow a check that covers the bytes they read.
struct FontBytes
{
    const uint8_t* data;
    size_t size;

    // Subtracting instead of adding keeps huge values from wrapping round. With size 100, offset
    // 90 and length 20, the first test passes and 20 <= 10 fails.
    bool has(uint64_t offset, uint64_t length) const { return offset <= size && length <= size - offset; }
    uint16_t u16(size_t offset) const
    {
        return static_cast<uint16_t>((data[offset] << 8) | data[offset + 1]);
    }
    uint32_t u32(size_t offset) const
    {
        // Each byte is widened to unsigned before the shift, since shifting a byte of 128 or more
        // left by 24 would not fit a signed int.
        return (static_cast<uint32_t>(data[offset]) << 24) | (static_cast<uint32_t>(data[offset + 1]) << 16) |
               (static_cast<uint32_t>(data[offset + 2]) << 8) | data[offset + 3];
    }
};

// Where findTable puts its result. The offset counts from the start of the file, not from the
// start of the font or of the directory.
struct TableEntry
{
    uint32_t offset = 0;
    uint32_t length = 0;
    bool present = false;
};

// Packs four characters into the number that u32() yields for the same bytes in the file, so
// "head" becomes 0x68656164. The array type rejects names that are not exactly four characters
// long.
constexpr uint32_t tag(const char (&name)[5])
{
    return (static_cast<uint32_t>(static_cast<uint8_t>(name[0])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(name[1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(name[2])) << 8) | static_cast<uint8_t>(name[3]);
}

/// The offset of the first font in the file, or -1 when the header is not a font's.
long firstFontOffset(const FontBytes& bytes)
{
    if (!bytes.has(0, 12))
    {
        return -1;
    }
    uint32_t offset = 0;
    if (bytes.u32(0) == tag("ttcf"))
    {
        // A collection keeps the offset of its first font at byte 12, so four more bytes than the
        // plain header are needed.
        if (!bytes.has(0, 16))
        {
            return -1;
        }
        offset = bytes.u32(12);
        if (!bytes.has(offset, 12))
        {
            return -1;
        }
    }
    const uint32_t version = bytes.u32(offset);
    const bool known = version == 0x00010000u || version == tag("true") || version == tag("OTTO") ||
                       version == tag("typ1") || version == 0x31000000u;
    return known ? static_cast<long>(offset) : -1;
}

// Scans the 16-byte directory records and takes the first match. The directory must already be
// known to fit in the file, as checkFontData ensures. On a miss the entry is left untouched.
bool findTable(const FontBytes& bytes, uint32_t fontOffset, uint32_t name, TableEntry& entry)
{
    const uint16_t count = bytes.u16(fontOffset + 4);
    for (uint32_t i = 0; i < count; ++i)
    {
        const size_t record = fontOffset + 12 + 16 * static_cast<size_t>(i);
        if (bytes.u32(record) == name)
        {
            entry.offset = bytes.u32(record + 8);
            entry.length = bytes.u32(record + 12);
            entry.present = true;
            return true;
        }
    }
    return false;
}

/// Why the font data cannot be used, or null when it looks sound.
const char* checkFontData(const FontBytes& bytes, long& fontOffset)
{
    fontOffset = firstFontOffset(bytes);
    if (fontOffset < 0)
    {
        return "not a TrueType or OpenType file";
    }
    const auto start = static_cast<uint32_t>(fontOffset);
    const uint16_t tableCount = bytes.u16(start + 4);
    // The directory starts 12 bytes into the font and has 16 bytes a table, so 10 tables need 160
    // bytes. This has to pass before the loop below or findTable may read a record.
    if (!bytes.has(start + 12, 16ull * tableCount))
    {
        return "table directory runs past the end of the file";
    }
    // Every listed table is checked, even ones not used here. From then on a read inside a table
    // needs comparing only with that table's length.
    for (uint32_t i = 0; i < tableCount; ++i)
    {
        const size_t record = start + 12 + 16 * static_cast<size_t>(i);
        if (!bytes.has(bytes.u32(record + 8), bytes.u32(record + 12)))
        {
            return "a table runs past the end of the file";
        }
    }
    TableEntry head, hhea, hmtx, maxp, cmap, loca, glyf, cff, kern;
    // The minimum lengths cover the fixed fields read further down: head at 50, hhea at 34, maxp
    // at 4 and cmap at 2.
    if (!findTable(bytes, start, tag("head"), head) || head.length < 54 ||
        !findTable(bytes, start, tag("hhea"), hhea) || hhea.length < 36 ||
        !findTable(bytes, start, tag("maxp"), maxp) || maxp.length < 6 ||
        !findTable(bytes, start, tag("hmtx"), hmtx) || !findTable(bytes, start, tag("cmap"), cmap) ||
        cmap.length < 4)
    {
        return "a required table is missing or too short";
    }
    const uint32_t glyphCount = bytes.u16(maxp.offset + 4);
    const uint32_t longMetrics = bytes.u16(hhea.offset + 34);
    // The first longMetrics glyphs take 4 bytes each and the remaining ones 2 bytes. With 100
    // glyphs and 3 long metrics that is 12 + 2 * 97 = 206 bytes.
    const uint64_t metricsNeeded =
        4ull * longMetrics + (glyphCount > longMetrics ? 2ull * (glyphCount - longMetrics) : 0ull);
    // Zero long metrics is refused as well, because the glyphs past the long ones take their
    // advance from the last long entry.
    if (longMetrics == 0 || hmtx.length < metricsNeeded)
    {
        return "horizontal metrics are too short";
    }
    // A 4-byte header is followed by 8 bytes for each sub-table record, so 3 records need 28
    // bytes.
    if (cmap.length < 4ull + 8ull * bytes.u16(cmap.offset + 2))
    {
        return "character map is too short";
    }
    const bool outlines = findTable(bytes, start, tag("glyf"), glyf);
    if (outlines)
    {
        const bool longOffsets = bytes.u16(head.offset + 50) != 0;
        // Each glyph's end is the next glyph's start, so there is one entry more than there are
        // glyphs. For 100 glyphs that makes 202 bytes with short offsets or 404 with long ones.
        if (!findTable(bytes, start, tag("loca"), loca) ||
            loca.length < (glyphCount + 1ull) * (longOffsets ? 4u : 2u))
        {
            return "glyph locations are missing or too short";
        }
    }
    else if (!findTable(bytes, start, tag("CFF "), cff))
    {
        return "no glyph outlines";
    }
    // Kerning is optional, so a missing table passes. Otherwise the pairs start at byte 18 and
    // take 6 bytes each: 50 pairs need 318 bytes.
    if (findTable(bytes, start, tag("kern"), kern) && kern.length >= 18 &&
        kern.length < 18ull + 6ull * bytes.u16(kern.offset + 10))
    {
        return "kerning table is too short";
    }
    return nullptr;
}

/// Checks the character map sub-table the reader picked: its declared size has to fit.
bool indexMapInBounds(const FontBytes& bytes, const stbtt_fontinfo& info, const TableEntry& cmap)
{
    const auto offset = static_cast<uint64_t>(info.index_map);
    // The parser's index_map counts from the start of the file, so the end of the table is worked
    // out on the same footing.
    const uint64_t end = static_cast<uint64_t>(cmap.offset) + cmap.length;
    if (offset + 8 > end)
    {
        return false;
    }
    const uint16_t format = bytes.u16(offset);
    if (format == 0 || format == 4 || format == 6)
    {
        const uint16_t length = bytes.u16(offset + 2);
        if (offset + length > end)
        {
            return false;
        }
        if (format == 4)
        {
            // The lookup walks the segments with the file's own search parameters.
            const uint16_t segmentBytes = bytes.u16(offset + 6);
            // Four arrays of segmentBytes each follow 16 bytes of fixed fields, so 4 segments
            // (segmentBytes 8) need 16 + 32 = 48 bytes. The search range, shift and step count
            // from the file must also stay within the segment arrays, because the binary search
            // steps by them. The limit of 15 is tested before the shift that uses the same value.
            if (length < 16 || 16ull + 4ull * segmentBytes > length || bytes.u16(offset + 8) > segmentBytes ||
                bytes.u16(offset + 12) > segmentBytes || bytes.u16(offset + 10) > 15 ||
                (1u << bytes.u16(offset + 10)) > segmentBytes)
            {
                return false;
            }
        }
        // A 10-byte header is followed by one 2-byte glyph index for each code in the range.
        if (format == 6 && (length < 10 || 10ull + 2ull * bytes.u16(offset + 8) > length))
        {
            return false;
        }
        // Format 0 is a 6-byte header and one byte for each of 256 codes, which gives 262.
        return format != 0 || length >= 262;
    }
    if (format == 12 || format == 13)
    {
        if (offset + 16 > end)
        {
            return false;
        }
        const uint32_t length = bytes.u32(offset + 4);
        // A 16-byte header is followed by 12 bytes a group, so 2 groups need 40 bytes. The sums
        // are done in 64 bits, so a huge group count cannot wrap into a small one.
        return offset + length <= end && 16ull + 12ull * bytes.u32(offset + 12) <= length;
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Font

struct Font::Impl
{
    // Points into the font file's bytes instead of copying them, so it is valid only while
    // Font::m_data holds the buffer.
    stbtt_fontinfo info{};
    uint32_t glyfOffset = 0;
    uint32_t glyfLength = 0;
    uint32_t locaOffset = 0;
    // Set when the font has glyf outlines. OutlineCheck understands only those, so glyphIsSound
    // skips the walk for other fonts.
    bool checkOutlines = false;
};

Font::Font() = default;
// Defined here, where Impl is complete, because the unique_ptr that owns it must be able to
// destroy it.
Font::~Font() = default;

Font* Font::create(std::shared_ptr<const std::vector<uint8_t>> data, float pixelSize, const std::string& name,
                   std::shared_ptr<GlyphAtlas> atlas)
{
    Font* font = new Font();
    if (!font->init(std::move(data), pixelSize, name, std::move(atlas)))
    {
        // autorelease has not been called yet at this point, so the half-built font is deleted
        // directly.
        delete font;
        return nullptr;
    }
    font->autorelease();
    return font;
}

// Each step relies on the one before it: the tables are checked before the parser reads them, and
// the character map is checked only after the parser has picked one. On false the font may be
// partly filled in and must be thrown away.
bool Font::init(std::shared_ptr<const std::vector<uint8_t>> data, float pixelSize, const std::string& name,
                std::shared_ptr<GlyphAtlas> atlas)
{
    m_name = name;
    if (!data || data->empty())
    {
        log("Font: %s is empty", name.c_str());
        return false;
    }
    // The negated comparison also catches NaN, for which every ordering comparison is false.
    if (!(pixelSize > 0.0f) || !std::isfinite(pixelSize))
    {
        log("Font: %s cannot be drawn at size %g", name.c_str(), static_cast<double>(pixelSize));
        return false;
    }
    const FontBytes bytes{data->data(), data->size()};
    long offset = 0;
    if (const char* problem = checkFontData(bytes, offset))
    {
        log("Font: %s is damaged (%s)", name.c_str(), problem);
        return false;
    }
    m_impl = std::make_unique<Impl>();
    if (!stbtt_InitFont(&m_impl->info, data->data(), static_cast<int>(offset)))
    {
        log("Font: %s could not be read", name.c_str());
        return false;
    }
    TableEntry cmap, glyf, loca;
    // The result needs no test because checkFontData has already refused files without this table.
    findTable(bytes, static_cast<uint32_t>(offset), tag("cmap"), cmap);
    if (m_impl->info.index_map == 0 || !indexMapInBounds(bytes, m_impl->info, cmap))
    {
        log("Font: %s has no usable Unicode character map", name.c_str());
        return false;
    }
    if (findTable(bytes, static_cast<uint32_t>(offset), tag("glyf"), glyf) &&
        findTable(bytes, static_cast<uint32_t>(offset), tag("loca"), loca))
    {
        m_impl->checkOutlines = true;
        m_impl->glyfOffset = glyf.offset;
        m_impl->glyfLength = glyf.length;
        m_impl->locaOffset = loca.offset;
    }
    // Moving the pointer leaves the bytes where they are, so the addresses the parser stored
    // remain valid.
    m_data = std::move(data);
    m_pixelSize = pixelSize;
    // Font units become pixels by the em size: at 20 pixels and 1000 units an em, the scale is
    // 0.02.
    m_scale = stbtt_ScaleForMappingEmToPixels(&m_impl->info, pixelSize);
    int ascent = 0, descent = 0, lineGap = 0;
    stbtt_GetFontVMetrics(&m_impl->info, &ascent, &descent, &lineGap);
    m_ascent = static_cast<float>(ascent) * m_scale;
    m_descent = static_cast<float>(descent) * m_scale;
    // The descent is negative, so subtracting it adds its depth. With ascent 900, descent -200,
    // gap 100 and scale 0.02 the line is 1200 * 0.02 = 24 pixels high.
    m_lineHeight = static_cast<float>(ascent - descent + lineGap) * m_scale;
    m_hasKerning = m_impl->info.kern != 0 || m_impl->info.gpos != 0;
    m_atlas = atlas ? std::move(atlas) : std::make_shared<GlyphAtlas>();
    return true;
}

// ASCII glyphs sit in a fixed array and the others in an unordered_map, whose elements do not move
// when it grows, so earlier references survive later bakes. Whatever bake returns is kept, even a
// blank result, so a code point is baked once per font.
const Glyph& Font::getGlyph(char32_t codepoint)
{
    if (codepoint < m_asciiGlyphs.size())
    {
        if (!m_asciiBaked[codepoint])
        {
            m_asciiGlyphs[codepoint] = bake(codepoint);
            m_asciiBaked[codepoint] = true;
        }
        return m_asciiGlyphs[codepoint];
    }
    auto found = m_otherGlyphs.find(codepoint);
    if (found == m_otherGlyphs.end())
    {
        found = m_otherGlyphs.emplace(codepoint, bake(codepoint)).first;
    }
    return found->second;
}

float Font::getKerning(int leftGlyphIndex, int rightGlyphIndex) const
{
    // Fallback glyphs are numbered past this font's own and never kern.
    const int count = m_impl->info.numGlyphs;
    if (!m_hasKerning || leftGlyphIndex < 0 || rightGlyphIndex < 0 || leftGlyphIndex >= count ||
        rightGlyphIndex >= count)
    {
        return 0.0f;
    }
    const uint64_t pair = (static_cast<uint64_t>(leftGlyphIndex) << 32) | static_cast<uint32_t>(rightGlyphIndex);
    // Each pair has a single slot, and a newer pair overwrites an older one that lands there. Left
    // 36 and right 57 give 36 * 31 + 57 = 1173, which is slot 21 of 128. The whole pair is
    // compared, so a clash costs only a map lookup. An unused slot holds all ones, which no
    // accepted pair can equal.
    RecentKerning& recent =
        m_recentKerning[(static_cast<uint32_t>(leftGlyphIndex) * 31u + static_cast<uint32_t>(rightGlyphIndex)) %
                        m_recentKerning.size()];
    if (recent.pair == pair)
    {
        return recent.kerning;
    }
    const auto known = m_kerning.find(pair);
    float kerning = 0.0f;
    if (known != m_kerning.end())
    {
        kerning = known->second;
    }
    else
    {
        kerning =
            static_cast<float>(stbtt_GetGlyphKernAdvance(&m_impl->info, leftGlyphIndex, rightGlyphIndex)) * m_scale;
        m_kerning.emplace(pair, kerning);
    }
    recent = {pair, kerning};
    return kerning;
}

namespace
{

/// Walks a glyph outline the way the TrueType reader will, checking every read against the
/// glyph's own bytes: the reader has no bounds checks, asserts on some composite forms and
/// recurses without limit into composite parts.
class OutlineCheck
{
public:
    OutlineCheck(const FontBytes& bytes, uint32_t glyfOffset, uint32_t glyfLength, uint32_t locaOffset,
                 bool longOffsets, int glyphCount)
        : m_bytes(bytes), m_glyf(glyfOffset), m_glyfLength(glyfLength), m_loca(locaOffset),
          m_long(longOffsets), m_glyphCount(glyphCount)
    {
    }

    // Finds the glyph's bytes through the location table, then checks them as a simple or
    // composite outline. Composite parts come back through here with a greater depth.
    bool glyph(int index, int depth)
    {
        // The depth limit stops parts that contain themselves. The visit count is shared by the
        // whole walk and bounds glyphs that fan out into many parts at each level.
        if (index < 0 || index >= m_glyphCount || depth > kMaxDepth || ++m_visited > kMaxVisited)
        {
            return false;
        }
        const size_t at = m_loca + static_cast<size_t>(index) * (m_long ? 4u : 2u);
        // Short offsets are stored halved. Glyph 3 reads its start 6 bytes into the table and its
        // end at 8, and stored values of 50 and 60 mean bytes 100 to 120 of the glyph data.
        const uint64_t begin = m_long ? m_bytes.u32(at) : 2ull * m_bytes.u16(at);
        const uint64_t end = m_long ? m_bytes.u32(at + 4) : 2ull * m_bytes.u16(at + 2);
        if (begin > end || end > m_glyfLength)
        {
            return false;
        }
        if (begin == end)
        {
            return true; // blank glyph
        }
        // The header takes 10 bytes: the contour count and the four sides of the bounding box.
        if (end - begin < 10)
        {
            return false;
        }
        const size_t start = m_glyf + static_cast<size_t>(begin);
        const size_t limit = m_glyf + static_cast<size_t>(end);
        // The count is signed, and a negative one marks a composite glyph.
        const auto contours = static_cast<int16_t>(m_bytes.u16(start));
        return contours >= 0 ? simple(start + 10, limit, contours) : composite(start + 10, limit, depth);
    }

private:
    static constexpr int kMaxDepth = 8;
    static constexpr int kMaxVisited = 256;

    // Adds up how many bytes the flags and coordinates take without decoding the points, and
    // accepts the glyph when the total ends within its limit.
    bool simple(size_t p, size_t limit, int contours) const
    {
        if (contours == 0)
        {
            return true;
        }
        // Covers the contour end points and the 2-byte instruction length that follows them, both
        // of which are read below.
        if (p + 2ull * contours + 2 > limit)
        {
            return false;
        }
        int points = 0;
        for (int i = 0; i < contours; ++i)
        {
            const int last = m_bytes.u16(p + 2 * static_cast<size_t>(i)) + 1;
            // End points must rise, since the last one gives the point count: ends of 3 and 7 mean
            // 8 points. An equal or lower end would make an empty or backward contour.
            if (last < points || (i > 0 && last == points))
            {
                return false;
            }
            points = last;
        }
        p += 2 * static_cast<size_t>(contours);
        // Skips the length field and the instructions themselves. The new position may lie past
        // the limit, which the flag loop tests before it reads.
        p += 2 + m_bytes.u16(p);
        uint64_t xBytes = 0, yBytes = 0;
        for (int i = 0; i < points;)
        {
            if (p >= limit)
            {
                return false;
            }
            const uint8_t flags = m_bytes.data[p++];
            int repeat = 0;
            if (flags & 8)
            {
                if (p >= limit)
                {
                    return false;
                }
                // A repeated flag stands for several points, so the loop advances by points and
                // not by flag bytes.
                repeat = m_bytes.data[p++];
            }
            // A run may claim more points than remain, so it is cut to those still needed.
            const int count = std::min(repeat + 1, points - i);
            // A short coordinate takes 1 byte, an unchanged one none and any other 2. A flag byte
            // with bits 2 and 8 set and a repeat of 3 covers 4 points and adds 4 bytes for x.
            xBytes += static_cast<uint64_t>(count) * ((flags & 2) ? 1 : ((flags & 16) ? 0 : 2));
            yBytes += static_cast<uint64_t>(count) * ((flags & 4) ? 1 : ((flags & 32) ? 0 : 2));
            i += count;
        }
        return p + xBytes + yBytes <= limit;
    }

    // Steps through the part records, each of variable length, and checks every referenced glyph
    // in turn. One bad part fails the whole glyph.
    bool composite(size_t p, size_t limit, int depth)
    {
        for (bool more = true; more;)
        {
            if (p + 4 > limit)
            {
                return false;
            }
            const uint16_t flags = m_bytes.u16(p);
            const uint16_t part = m_bytes.u16(p + 2);
            p += 4;
            if (!(flags & 2))
            {
                return false; // parts placed by matching points are not supported
            }
            // The two placement values take 2 bytes each or 1 byte each. After them comes an
            // optional transform of one, two or four 2-byte numbers.
            p += (flags & 1) ? 4 : 2;
            p += (flags & 8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0;
            if (p > limit || !glyph(part, depth + 1))
            {
                return false;
            }
            more = (flags & 0x20) != 0;
        }
        return true;
    }

    // Held by reference, so the view must outlive the check.
    const FontBytes& m_bytes;
    uint32_t m_glyf;
    uint32_t m_glyfLength;
    uint32_t m_loca;
    bool m_long;
    int m_glyphCount;
    int m_visited = 0;
};

} // namespace

// Has to run before stb_truetype reads the outline for its box or bitmap. Each call makes a new
// OutlineCheck, so the visit count starts again for every glyph.
bool Font::glyphIsSound(int glyphIndex) const
{
    if (!m_impl->checkOutlines)
    {
        return true;
    }
    const FontBytes bytes{m_data->data(), m_data->size()};
    OutlineCheck check(bytes, m_impl->glyfOffset, m_impl->glyfLength, m_impl->locaOffset,
                       m_impl->info.indexToLocFormat != 0, m_impl->info.numGlyphs);
    return check.glyph(glyphIndex, 0);
}

int Font::findGlyphIndex(char32_t codepoint) const
{
    const int index = stbtt_FindGlyphIndex(&m_impl->info, static_cast<int>(codepoint));
    // An index beyond the glyph count is treated as missing, so a bad map entry leads to the
    // fallbacks or the missing glyph instead of an out-of-range table read.
    return index > 0 && index < m_impl->info.numGlyphs ? index : 0;
}

Glyph Font::bake(char32_t codepoint)
{
    ++m_bakedCount;
    if (const int index = findGlyphIndex(codepoint))
    {
        return bakeFrom(*this, index);
    }
    // Each fallback's glyphs are numbered in a range of their own past this font's.
    int firstIndex = m_impl->info.numGlyphs;
    for (const RefPtr<Font>& other : fallbacks())
    {
        if (const int otherIndex = other->findGlyphIndex(codepoint))
        {
            Glyph glyph = bakeFrom(*other, otherIndex);
            // With 500 glyphs of its own and 300 in the first fallback, glyph 7 of the second
            // fallback gets index 500 + 300 + 7 = 807. The fallback list is fixed after its first
            // lookup, so these numbers stay the same for the life of the font.
            glyph.index = firstIndex + otherIndex;
            return glyph;
        }
        firstIndex += other->m_impl->info.numGlyphs;
    }
    return bakeFrom(*this, 0);
}

// Looks the fallbacks up once, when a code point is first missing, and holds references to them so
// that the cache cannot drop them while this font lives.
const std::vector<RefPtr<Font>>& Font::fallbacks()
{
    if (!m_fallbacksLooked)
    {
        m_fallbacksLooked = true;
        // A fallback font falls back only on those after it, so no two fonts hold each other.
        std::vector<Font*> others = FontCache::getInstance()->getFallbackFonts(m_pixelSize);
        const auto self = std::find(others.begin(), others.end(), this);
        // With fallbacks A, B, C, font B takes only C, while a font outside the list takes all
        // three.
        for (auto other = self == others.end() ? others.begin() : self + 1; other != others.end(); ++other)
        {
            // A path listed twice yields the same cached font twice, so this font can turn up
            // again after its own place.
            if (*other != this)
            {
                m_fallbacks.emplace_back(*other);
            }
        }
    }
    return m_fallbacks;
}

// Outline, metrics and scale come from the source font, but the bitmap goes into this font's
// atlas. The advance is set first, so a glyph returned early without a bitmap still moves the pen.
Glyph Font::bakeFrom(const Font& source, int index)
{
    const stbtt_fontinfo& info = source.m_impl->info;
    const float scale = source.m_scale;
    Glyph glyph;
    glyph.index = index;
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(&info, index, &advance, &bearing);
    glyph.advance = static_cast<float>(advance) * scale;
    if (!source.glyphIsSound(index))
    {
        log("Font: %s has a damaged glyph %d", source.m_name.c_str(), index);
        return glyph;
    }
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(&info, index, scale, scale, &x0, &y0, &x1, &y1);
    // An absurd size (a scene file may ask for any) gives boxes at the ends of int: take the
    // difference in 64 bits and leave out any glyph no atlas could hold.
    const int64_t wide = int64_t{x1} - x0;
    const int64_t tall = int64_t{y1} - y0;
    if (wide <= 0 || tall <= 0 || wide > GlyphAtlas::kMaxSize || tall > GlyphAtlas::kMaxSize)
    {
        return glyph;
    }
    const int width = static_cast<int>(wide);
    const int height = static_cast<int>(tall);
    int atlasX = 0, atlasY = 0;
    // Space is reserved before the bitmap is drawn, so a full atlas costs no rasterizing.
    if (!m_atlas->reserve(width, height, atlasX, atlasY))
    {
        log("Font: %s glyph atlas is full at %gpx", m_name.c_str(), static_cast<double>(m_pixelSize));
        return glyph;
    }
    std::vector<uint8_t> coverage(static_cast<size_t>(width) * height);
    stbtt_MakeGlyphBitmap(&info, coverage.data(), width, height, width, scale, scale, index);
    m_atlas->put(atlasX, atlasY, coverage.data(), width, height);
    glyph.offsetX = x0;
    // The box counts y downwards from the baseline, so a top edge at -14 becomes an offset of 14
    // above it.
    glyph.offsetY = -y0;
    glyph.width = width;
    glyph.height = height;
    glyph.atlasX = atlasX;
    glyph.atlasY = atlasY;
    return glyph;
}

Texture2D* Font::getAtlas()
{
    return m_atlas->getTexture();
}

// ---------------------------------------------------------------------------------------
// FontCache

FontCache* FontCache::m_instance = nullptr;

FontCache* FontCache::getInstance()
{
    if (!m_instance)
    {
        m_instance = new FontCache();
    }
    return m_instance;
}

void FontCache::destroyInstance()
{
    delete m_instance;
    m_instance = nullptr;
}

const std::string& FontCache::getDefaultFontPath()
{
    static const std::string path = ENGINE_DEFAULT_FONT;
    return path;
}

const std::vector<std::string>& FontCache::getFallbackFontPaths()
{
    static const std::vector<std::string> paths = {ENGINE_FALLBACK_FONTS};
    return paths;
}

// Leaves out empty paths and starts every entry as not failed, so setting the list again also
// forgets earlier failures.
std::vector<FontCache::FallbackFile> FontCache::fallbackFiles(const std::vector<std::string>& paths)
{
    std::vector<FallbackFile> files;
    for (const std::string& path : paths)
    {
        if (!path.empty())
        {
            files.push_back({path});
        }
    }
    return files;
}

namespace
{

// Ignores case, so "Menu.TTF" counts as a font file.
bool isFontFileName(const std::string& name)
{
    static constexpr const char* kExtensions[] = {".ttf", ".otf", ".ttc"};
    if (name.size() < 4)
    {
        return false;
    }
    std::string extension = name.substr(name.size() - 4);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::any_of(std::begin(kExtensions), std::end(kExtensions),
                       [&](const char* known) { return extension == known; });
}

} // namespace

std::string FontCache::resolveFontFile(const std::string& fontName)
{
    if (!isFontFileName(fontName))
    {
        return getDefaultFontPath();
    }
    return FileUtils::getInstance()->fullPathForFilename(fontName);
}

// The bytes are shared by all sizes of a file through a weak pointer, so they are freed with the
// last font that uses them and read again if needed later.
std::shared_ptr<const std::vector<uint8_t>> FontCache::fileData(const std::string& path)
{
    if (auto shared = m_files[path].lock())
    {
        return shared;
    }
    auto data = std::make_shared<const std::vector<uint8_t>>(FileUtils::getInstance()->getFileData(path));
    if (data->empty())
    {
        // The lookup above created an empty entry for this path, which is removed when nothing
        // could be read.
        m_files.erase(path);
        return nullptr;
    }
    m_files[path] = data;
    return data;
}

// Sizes match only when the floats are equal. A failed load is not remembered here, so the next
// call tries the file again.
Font* FontCache::getFont(const std::string& path, float pixelSize)
{
    if (path.empty())
    {
        return nullptr;
    }
    const auto key = std::make_pair(path, pixelSize);
    if (auto found = m_fonts.find(key); found != m_fonts.end())
    {
        return found->second.get();
    }
    auto data = fileData(path);
    if (!data)
    {
        log("Font: cannot read %s", path.c_str());
        return nullptr;
    }
    std::shared_ptr<GlyphAtlas> atlas = m_atlases[path].lock();
    if (!atlas)
    {
        // The map entry is weak, so this local pointer keeps the new atlas alive until the font
        // has taken its own share.
        atlas = std::make_shared<GlyphAtlas>();
        m_atlases[path] = atlas;
    }
    Font* font = Font::create(std::move(data), pixelSize, path, atlas);
    if (font)
    {
        m_fonts.emplace(key, font);
    }
    return font;
}

std::vector<Font*> FontCache::getFallbackFonts(float pixelSize)
{
    std::vector<Font*> fonts;
    for (FallbackFile& file : m_fallbacks)
    {
        if (file.failed)
        {
            continue;
        }
        if (!FileUtils::getInstance()->isFileExist(file.path))
        {
            log("Font: no fallback font at %s, skipped", file.path.c_str());
            file.failed = true;
            continue;
        }
        Font* font = getFont(file.path, pixelSize);
        file.failed = font == nullptr; // getFont logged why
        if (font)
        {
            fonts.push_back(font);
        }
    }
    return fonts;
}

void FontCache::setFallbackFontPaths(const std::vector<std::string>& paths)
{
    m_fallbacks = fallbackFiles(paths);
}

void FontCache::removeUnusedFonts()
{
    // Again until nothing changes: dropping a font can leave its fallback unused.
    while (std::erase_if(m_fonts, [](const auto& entry) { return entry.second->getReferenceCount() == 1; }) >
           0)
    {
    }
    // Must follow the font loop, because the fonts dropped there may have held the last share of a
    // file or an atlas.
    std::erase_if(m_files, [](const auto& entry) { return entry.second.expired(); });
    std::erase_if(m_atlases, [](const auto& entry) { return entry.second.expired(); });
}

// Releases only the cache's references. A font held elsewhere keeps working with its own data and
// atlas, but the next getFont for it builds a separate one.
void FontCache::removeAllFonts()
{
    m_fonts.clear();
    m_files.clear();
    m_atlases.clear();
}

} // namespace eng
