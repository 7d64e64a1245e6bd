// Writes the seeds of fuzz_save_open into the folder given: a save as the game writes it (a
// car, an unlocked map, an event), plain and under the target's key, each behind the
// selector byte of its form. Made by the game's own code, so the seeds follow its tables.

#include "FuzzSupport.h"

#include "save/DBHandler.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

std::vector<uint8_t> writeSave(const std::filesystem::path& path, const std::string& passPhrase)
{
    DBHandler* db = DBHandler::getInstance();
    if (!db->initWithFile(path.string(), passPhrase))
        return {};
    CarInfo_DB car = DBHandler::newCarAtMinimum("newcar4");
    db->updateCar(car);
    MapInfo_DB map;
    map.key = "challenge2";
    db->updateMap(map);
    db->updateEventDB(Event_DB::fresh("pvp2"));
    db->close();
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeSeed(const std::filesystem::path& path, uint8_t selector, const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> seed{selector};
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    return !bytes.empty() && fuzzsupport::writeFile(path, seed.data(), seed.size());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: make_save_seeds OUTDIR\n");
        return 2;
    }
    fuzzsupport::quietLog();
    const std::filesystem::path out = argv[1];
    const std::vector<uint8_t> plain = writeSave(fuzzsupport::scratchDir() / "plain.db", "");
    const std::vector<uint8_t> keyed =
        writeSave(fuzzsupport::scratchDir() / "keyed.db", fuzzsupport::kSavePassPhrase);
    const bool written = writeSeed(out / "plain", 0, plain) && writeSeed(out / "plain-keyed", 1, plain) &&
                         writeSeed(out / "keyed", 2, keyed);
    if (!written)
        std::fprintf(stderr, "make_save_seeds: the seeds could not be written to %s\n", argv[1]);
    return written ? 0 : 1;
}
