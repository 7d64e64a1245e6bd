// Opening the save database. The first byte picks how the rest becomes "data.db":
// 0: a plain file opened without a key; 1: a plain file this target enciphers page by page,
// opened with the key, so the fuzzer's changes reach SQLite and the loaders behind the
// codec; 2: the bytes as they are, opened with the key. Each input opens a fresh folder; an
// unreadable save is set aside there and a new one written, as on a player's device.

#include "FuzzSupport.h"

#include "save/DBHandler.h"
#include "save/PageCodec.h"

#include <filesystem>
#include <string>
#include <vector>

namespace
{

void encipherWholePages(std::vector<uint8_t>& bytes)
{
    const CodecKey key = PageCodec::keyOfPassPhrase(
        fuzzsupport::kSavePassPhrase, std::char_traits<char>::length(fuzzsupport::kSavePassPhrase));
    const size_t pages = bytes.size() / PageCodec::kPageSize;
    for (size_t page = 0; page < pages; ++page)
        PageCodec::encipherPage(bytes.data() + page * PageCodec::kPageSize, PageCodec::kPageSize, key);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::quietLog();
    const fuzzsupport::Selected input = fuzzsupport::takeSelector(data, size);
    const int mode = input.selector % 3;
    std::vector<uint8_t> file(input.rest.begin(), input.rest.end());
    if (mode == 1)
        encipherWholePages(file);

    const std::filesystem::path dir = fuzzsupport::scratchDir() / "save";
    fuzzsupport::emptyDir(dir);
    const std::string path = (dir / DBHandler::kFileName).string();
    fuzzsupport::writeFile(path, file.data(), file.size());

    DBHandler* db = DBHandler::getInstance();
    if (db->initWithFile(path, mode == 0 ? "" : fuzzsupport::kSavePassPhrase))
    {
        // A write after the open, as the first screen makes one.
        db->updateUser(db->getUserInfo());
        db->getAllEvents();
    }
    db->takeSetAsideNotice();
    db->close();
    return 0;
}
