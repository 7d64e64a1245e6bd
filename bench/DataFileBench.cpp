// Reading a catalogue-sized data file: decipher a ~200 KB table and cut it into lines.

#include "data/GameUtil.h"
#include "platform/FileUtils.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

/// A comma-separated table of about 200 KB with CRLF line ends, as the catalogues have.
std::string makeTable()
{
    std::string text = "#CARINFO\r\n";
    // The size is checked before each row, so the text ends on a whole row and passes 204800 bytes
    // by less than one row.
    for (int row = 0; text.size() < 200 * 1024; ++row)
    {
        // Row 7 reads car7,2,1750,0.75,1.5,car/car7.png,Car number 7,10/20/30/40/50.
        text += "car" + std::to_string(row) + "," + std::to_string(row % 5) + "," + std::to_string(row * 250) +
                ",0.75,1.5,car/car" + std::to_string(row) + ".png,Car number " + std::to_string(row) +
                ",10/20/30/40/50\r\n";
    }
    return text;
}

std::vector<uint8_t> encipheredTable()
{
    const std::string plain = makeTable();
    std::vector<uint8_t> bytes(plain.begin(), plain.end());
    GameUtil::cipherData(bytes.data(), bytes.size());
    return bytes;
}

void BM_DecipherAndCutLines(benchmark::State& state)
{
    const std::vector<uint8_t> stored = encipheredTable();
    for (auto _ : state)
    {
        // A fresh copy each time, because the next call deciphers in place and the same call also
        // enciphers: without it every second iteration would cut enciphered bytes. The copy is
        // part of the measured time.
        std::vector<uint8_t> bytes = stored;
        GameUtil::cipherData(bytes.data(), bytes.size());
        // The view only borrows bytes, while the lines returned are strings of their own.
        std::vector<std::string> lines =
            GameUtil::cutLines(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        benchmark::DoNotOptimize(lines.data());
    }
    // The cipher keeps the length, so the stored size is also the size of the text that was cut.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stored.size()));
}
BENCHMARK(BM_DecipherAndCutLines);

/// The whole path a catalogue takes: look-up, read, decipher, cut.
void BM_LoadEncryptedFile(benchmark::State& state)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("sb-datafile-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir / "decode");
    const std::vector<uint8_t> stored = encipheredTable();
    {
        // This name must be the one GameUtil looks up for car_json/CarData.csv below. The inner
        // block closes the stream, which flushes the file before the first load.
        std::ofstream out(dir / "decode/CarData.tea", std::ios::binary);
        out.write(reinterpret_cast<const char*>(stored.data()), std::streamsize(stored.size()));
    }
    eng::FileUtils* files = eng::FileUtils::getInstance();
    const std::vector<std::string> savedPaths = files->getSearchPaths();
    files->setSearchPaths({dir.string()});
    for (auto _ : state)
    {
        std::vector<std::string> lines = GameUtil::loadFile("car_json/CarData.csv", true);
        benchmark::DoNotOptimize(lines.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stored.size()));
    // The file utilities are shared by the whole program, so the old paths are put back for the
    // benchmarks that follow.
    files->setSearchPaths(savedPaths);
    fs::remove_all(dir);
}
BENCHMARK(BM_LoadEncryptedFile);

} // namespace
