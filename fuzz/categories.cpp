// Kategorien.dat and KategorienFarben.dat: the input serves as both files (names and colours); the list
// read is saved and reads back the same.
#include "storage/categories.h"
#include "fuzzutil.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString dir = zf::fuzz::freshDir(QStringLiteral("categories"));
    const QByteArray input = zf::fuzz::bytes(data, size);
    zf::fuzz::put(dir + zf::CategoryStore::namesFileName(), input);
    zf::fuzz::put(dir + zf::CategoryStore::coloursFileName(), input);
    zf::CategoryStore store(dir);
    zf::KategorienListe list;
    if (!store.load(list)) return 0;
    (void)zf::publishCategories(list);
    (void)zf::moreCategoryChecks(QString::fromUtf8(input.left(64)), zf::moreCategoryCount(list));
    if (!store.save(list)) return 0;
    zf::KategorienListe back;
    if (!store.load(back)) zf::fuzz::broken("saved categories do not read back");
    if (back.size() != list.size()) zf::fuzz::broken("categories lost on the way back");
    return 0;
}
