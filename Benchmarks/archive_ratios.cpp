// Utility::ReadPackedFile over every entry of a content archive beside a plain stream reading the
// same byte ranges.

#include "suite.h"

#include "utility.h"

#include <boost/filesystem.hpp>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace lorvane::bench {
namespace {

namespace fs = boost::filesystem;

// WriteArchive adds entries until the running offset reaches this value. The data file therefore
// ends at this size plus part of one entry: the last entry can start just under the limit and add
// up to 4 MiB.
constexpr size_t kArchiveBytes = 100u * 1024 * 1024;

// One packed entry: its key in the JSON index and the byte range it covers in Pack.bin. Entries
// follow one another with no gap, so each offset is the sum of the sizes before it.
struct Entry {
    std::string name;
    size_t offset = 0;
    size_t size = 0;
};

// Seeded entries of log-uniform sizes from 1 KiB to 4 MiB (shaders to large textures), filled
// with seeded bytes, until the data file holds about 100 MiB.
std::vector<Entry> WriteArchive(const fs::path& content) {
    fs::create_directories(content);
    // The fixed seed gives the same sizes, names and bytes on every run, so the row inputs match
    // between runs.
    std::mt19937_64 random(2024);
    // Drawing uniformly in log space and then exponentiating gives as many entries in each
    // doubling from 1 KiB to 4 MiB. Small entries are the most numerous, while the large ones hold
    // most of the bytes.
    std::uniform_real_distribution<double> logSize(std::log(1024.0), std::log(4.0 * 1024 * 1024));
    std::vector<Entry> entries;
    std::ofstream data((content / "Pack.bin").string(), std::ios::binary);
    nlohmann::json index = nlohmann::json::object();
    size_t offset = 0;
    std::vector<uint64_t> chunk;
    while (offset < kArchiveBytes) {
        Entry entry;
        // The conversion truncates: a draw whose exponential is 1500.7 gives an entry of 1500
        // bytes.
        entry.size = static_cast<size_t>(std::exp(logSize(random)));
        entry.offset = offset;
        // Entries 0, 3, 6 and so on are named as models, and the rest as textures. The running
        // number keeps every key unique, so no index key is overwritten: entry 3 is
        // "Models/model_3.fbx" and entry 4 is "Textures/texture_4.png".
        entry.name = (entries.size() % 3 == 0 ? "Models/model_" : "Textures/texture_") +
                     std::to_string(entries.size()) + (entries.size() % 3 == 0 ? ".fbx" : ".png");
        // One word more than size / 8, so the buffer always covers the entry. For 1500 bytes this
        // is 188 words (1504 bytes), of which only the first 1500 are written.
        chunk.resize(entry.size / sizeof(uint64_t) + 1);
        // One generator draws both sizes and contents, so every byte depends on all the draws
        // before it.
        for (uint64_t& word : chunk) {
            word = random();
        }
        data.write(reinterpret_cast<const char*>(chunk.data()),
                   static_cast<std::streamsize>(entry.size));
        index[entry.name] = {{"offset", entry.offset}, {"size", entry.size}};
        offset += entry.size;
        entries.push_back(entry);
    }
    // The index is written through a temporary stream, which is flushed and closed when this
    // statement ends.
    std::ofstream((content / "Pack.json").string()) << index.dump();
    // Stream error flags stay set once raised, so this single check after the loop catches a
    // failure in any earlier write to the data file.
    if (!data) {
        throw std::runtime_error("could not write the benchmark archive");
    }
    return entries;
}

} // namespace

// ReadPackedFile is given only the bare entry names, so the working directory is switched to the
// archive root for both rows and restored at the end.
void RunArchiveRatios(Report& report, const fs::path& dir) {
    const fs::path root = dir / "archive";
    const std::vector<Entry> entries = WriteArchive(root / "Content");
    const fs::path previous = fs::current_path();
    fs::current_path(root);
    // The plain-stream side opens the data file by its path under root and does not go through the
    // index.
    const std::string dataPath = (root / "Content" / "Pack.bin").string();

    // The index is loaded once per process, so both rows read the one archive: all of it, and
    // its entries of 64 KiB and more.
    std::vector<Entry> large;
    // The second row keeps only entries of 64 KiB or more, in their original offset order.
    for (const Entry& entry : entries) {
        if (entry.size >= 64 * 1024) {
            large.push_back(entry);
        }
    }
    // Pointers let the description test which list it is describing: read == &large picks the "64
    // KiB" wording.
    const std::vector<Entry>* const lists[] = {&entries, &large};
    for (const std::vector<Entry>* read : lists) {
        size_t total = 0;
        for (const Entry& entry : *read) {
            // The sum serves both as the bytes per call for the rate and as the count that each
            // side must read back exactly.
            total += entry.size;
        }
        RatioSetup setup;
        setup.ratio = "Archive read";
        setup.inputs = std::to_string(read->size()) + " entries of " +
                      (read == &large ? "64 KiB" : "1 KiB") + "-4 MiB, " +
                      std::to_string(total / (1024 * 1024)) + " MiB, in the page cache";
        setup.ours = "Utility::ReadPackedFile for every entry";
        setup.against = "one std::ifstream: seekg and read of each entry into a new vector";
        setup.goal = Goal::AtLeast;
        setup.limit = 0.9;
        setup.repetitions = 11;
        setup.minSampleSeconds = 0.0;
        setup.unitsPerCall = static_cast<double>(total);
        setup.unit = "byte";
        report.Add(Compare(
            setup,
            [&] {
                size_t done = 0;
                for (const Entry& entry : *read) {
                    // Summing the returned sizes lets the check below catch an entry that came
                    // back short or empty.
                    done += Utility::ReadPackedFile(entry.name).size();
                }
                if (done != total) {
                    throw std::runtime_error("the archive did not read back whole");
                }
            },
            [&] {
                // The stream is opened anew on every call, so the open is timed too. Entries come
                // in ascending offset order, so every seek moves forward.
                std::ifstream data(dataPath, std::ios::binary);
                size_t done = 0;
                for (const Entry& entry : *read) {
                    // A new vector per entry, zero-filled when it is built, as the against
                    // description states.
                    std::vector<unsigned char> bytes(entry.size);
                    data.seekg(static_cast<std::streamoff>(entry.offset));
                    data.read(reinterpret_cast<char*>(bytes.data()),
                              static_cast<std::streamsize>(entry.size));
                    // gcount counts only the bytes of the last read, so any short read leaves done
                    // below total and throws.
                    done += static_cast<size_t>(data.gcount());
                }
                if (done != total) {
                    throw std::runtime_error("the archive did not read back whole");
                }
            }));
    }
    // Restored only after both rows have run.
    fs::current_path(previous);
}

} // namespace lorvane::bench
