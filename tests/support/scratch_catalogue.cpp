/*
 * Gives each ScratchCatalogue in the process a slot of its own from a mutex-guarded bitset, and
 * from that slot a directory and a data source name, e.g. slot 2 gives scratch2 and kvt_scratch2.
 * The constructor empties and recreates the slot's directory, connects through the slot's SQLite
 * data source and runs RecreateCatalogue; the destructor deletes the files and returns the slot.
 */
#include "scratch_catalogue.h"

#include <bitset>
#include <filesystem>
#include <mutex>
#include <stdexcept>

namespace fs = std::filesystem;

namespace kvt::test {
namespace {

std::mutex slotMutex;
std::bitset<ScratchCatalogue::kSlots> slotsInUse;

int TakeSlot() {
    std::lock_guard<std::mutex> lock(slotMutex);
    for (int slot = 0; slot < ScratchCatalogue::kSlots; ++slot) {
        if (!slotsInUse.test(slot)) {
            slotsInUse.set(slot);
            return slot;
        }
    }
    // Throws once ScratchCatalogue::kSlots catalogues are alive, until one of them frees its slot.
    throw std::runtime_error("all throw-away catalogues of this process are in use");
}

void FreeSlot(int slot) {
    std::lock_guard<std::mutex> lock(slotMutex);
    slotsInUse.reset(slot);
}

void RemoveSlotFiles(const fs::path& slotDir) {
    std::error_code ec;
    // The database file with its journal, write-ahead log and shared-memory files; errors such as
    // a missing file are ignored.
    for (const char* name : {"catalogue.sqlite", "catalogue.sqlite-journal", "catalogue.sqlite-wal",
                             "catalogue.sqlite-shm"}) {
        fs::remove(slotDir / name, ec);
    }
    fs::remove_all(slotDir / "data", ec);
}

}  // namespace

std::string ScratchCatalogue::SlotDsn(int slot) { return "kvt_scratch" + std::to_string(slot); }

ScratchCatalogue::ScratchCatalogue() {
    const fs::path root = PrepareOdbcEnvironment();
    slot_ = TakeSlot();
    const fs::path slotDir = root / ("scratch" + std::to_string(slot_));
    try {
        // Files left in the directory by an earlier run are removed first, so each catalogue
        // starts empty.
        RemoveSlotFiles(slotDir);
        fs::create_directories(slotDir / "data");
        file_ = (slotDir / "catalogue.sqlite").string();
        backend_.kind = BackendKind::SQLite;
        backend_.dsn = SlotDsn(slot_);
        backend_.dataDir = (slotDir / "data").string();
        backend_.sqlScript = std::string(KVT_SQL_DIR) + "/sqlite.sql";
        // The session is local and closes when the constructor ends.
        OdbcSession session = backend_.Connect();  // the driver creates the file
        RecreateCatalogue(backend_, session);
    } catch (...) {
        // The destructor does not run after a throwing constructor, so this leaves neither files
        // nor a taken slot behind.
        RemoveSlotFiles(slotDir);
        FreeSlot(slot_);
        throw;
    }
}

ScratchCatalogue::~ScratchCatalogue() noexcept {
    RemoveSlotFiles(fs::path(file_).parent_path());
    FreeSlot(slot_);
}

}  // namespace kvt::test
