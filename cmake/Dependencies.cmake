# Every third-party library comes from the system (see scripts/setup.sh).
find_package(PkgConfig REQUIRED)
find_package(box2d REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(EXPAT REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenAL REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(GLESV2 REQUIRED IMPORTED_TARGET glesv2)
pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
# The game server (server/) is built on it; the HTTP tests answer their own requests with it.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

# The default font is the system's DejaVu Sans.
set(SB_DEFAULT_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf" CACHE FILEPATH "Default TrueType font")
# Glyphs the label's font lacks come from these fonts, tried in order (a glyph from the first
# that has it): Droid Sans Fallback (Japanese, Chinese), then NanumGothic (Korean). A list
# separated by semicolons; empty for none.
set(SB_FALLBACK_FONTS
    "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf;/usr/share/fonts/truetype/nanum/NanumGothic.ttf"
    CACHE STRING "TrueType fonts for glyphs the label's font lacks, tried in order (semicolon-separated)")
if(DEFINED SB_FALLBACK_FONT)
  # The single fallback file became a list; a file chosen the old way would otherwise be
  # dropped unnoticed.
  if(NOT SB_FALLBACK_FONT STREQUAL "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf")
    message(WARNING "SB_FALLBACK_FONT is no longer read; set SB_FALLBACK_FONTS (a list) instead")
  endif()
  unset(SB_FALLBACK_FONT CACHE)
endif()
