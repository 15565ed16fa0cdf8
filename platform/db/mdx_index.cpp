#include "platform/db/mdx_index.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <numeric>
#include <thread>
#include <unordered_map>

#include "platform/db/dbf_internal.h"
#include "platform/db/fileops_internal.h"
#include "platform/db/paths.h"
#include "platform/db/tag_entries.h"

namespace db {

using detail::fileLabel;
using mdx::kBlockSize;
using mdx::kPageSize;
using mdx::Node;
using mdx::TagInfo;

namespace {

constexpr auto kLockWait = std::chrono::seconds(5);
constexpr size_t kHeaderBytes = mdx::kHeaderPages * kPageSize;
constexpr uint64_t kWriteAhead = uint64_t{1} << 20;

[[noreturn]] void ioFail(const std::filesystem::path& p, const char* what, int e) {
    throwIoError(p, what, e, kIndexNoun);
}

[[noreturn]] void readOnly(const std::string& fileName) {
    throw EDatabaseError(ErrorKind::ReadOnly, "Indeksfilen " + fileName + " er åpnet bare for lesing.");
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Order of two entries: key, then record number (ties in record order).
int compareEntries(const TagInfo& t, const uint8_t* ka, uint32_t ra, const uint8_t* kb, uint32_t rb) {
    if (const int c = mdx::compareKeys(t, ka, kb); c != 0) return c;
    return ra < rb ? -1 : (ra > rb ? 1 : 0);
}

// A position in a tag's tree: the node of each level and the entry (leaf) or child (branch) taken there.
struct TreePath {
    struct Level {
        Node node;
        size_t idx = 0;
    };
    std::vector<Level> levels;
    struct Loader {
        std::function<Node(uint32_t page)> read;
        size_t limit =
            SIZE_MAX;  // nodes one walk may read: a tree has no more nodes than its file has blocks
        const std::filesystem::path* file = nullptr;
        // Called with each node read below another: the parent's level (idx: the child taken) and the child.
        std::function<void(const Level& parent, const Node& child)> checkChild;
    };
    size_t loads = 0;  // nodes read since the walk began

    Level& leaf() { return levels.back(); }
    bool atEntry(const TagInfo& t) const {
        return !levels.empty() && levels.back().idx < levels.back().node.count(t.keyLength);
    }
    const uint8_t* key(const TagInfo& t) const {
        return levels.back().node.key(levels.back().idx, t.keyLength);
    }
    uint32_t recno() const { return levels.back().node.ptrs[levels.back().idx]; }

    // A child pointer back to a node above, or a walk reading more nodes than the file holds: the tree would
    // be walked for ever.
    Node fetch(const TagInfo& t, const Loader& load, uint32_t page) {
        const bool above =
            std::any_of(levels.begin(), levels.end(), [page](const Level& l) { return l.node.page == page; });
        if (above || ++loads > load.limit)
            mdx::damaged(fileLabel(*load.file),
                         "indeksen " + t.name + " har en løkke i treet (side " + std::to_string(page) + ")");
        Node n = load.read(page);
        if (load.checkChild && !levels.empty()) load.checkChild(levels.back(), n);
        return n;
    }
    // Down from page taking the first child each time.
    void descendFirst(const TagInfo& t, const Loader& load, uint32_t page) {
        for (;;) {
            Node n = fetch(t, load, page);
            const bool leafNode = n.leaf;
            const uint32_t child = leafNode ? 0 : n.ptrs[0];
            levels.push_back({std::move(n), 0});
            if (leafNode) return;
            page = child;
        }
    }
    // To the first entry of the next leaf that has one; false (path unchanged) when there is none.
    bool nextLeaf(const TagInfo& t, const Loader& load) {
        for (;;) {
            size_t l = levels.size() - 1;
            while (l > 0 && levels[l - 1].idx >= levels[l - 1].node.count(t.keyLength)) --l;
            if (l == 0) return false;
            levels.resize(l);
            Level& up = levels.back();
            ++up.idx;
            descendFirst(t, load, up.node.ptrs[up.idx]);
            if (atEntry(t)) return true;
        }
    }
    // Past the current entry, onto the next one (or the end).
    void step(const TagInfo& t, const Loader& load) {
        ++leaf().idx;
        if (!atEntry(t)) nextLeaf(t, load);
    }
    // Down from page taking the last child each time, onto the last entry of the leaf.
    void descendLast(const TagInfo& t, const Loader& load, uint32_t page) {
        for (;;) {
            Node n = fetch(t, load, page);
            const size_t count = n.count(t.keyLength);
            if (n.leaf) {
                levels.push_back({std::move(n), count ? count - 1 : 0});
                return;
            }
            const uint32_t child = n.ptrs[count];
            levels.push_back({std::move(n), count});
            page = child;
        }
    }
    // To the last entry of the leaf before this one that has one; false when there is none.
    bool prevLeaf(const TagInfo& t, const Loader& load) {
        for (;;) {
            size_t l = levels.size() - 1;
            while (l > 0 && levels[l - 1].idx == 0) --l;
            if (l == 0) return false;
            levels.resize(l);
            Level& up = levels.back();
            --up.idx;
            descendLast(t, load, up.node.ptrs[up.idx]);
            if (atEntry(t)) return true;
        }
    }
    // Onto the entry before the current one (the last one of the leaf when past its end); false at the
    // first entry of the tag.
    bool back(const TagInfo& t, const Loader& load) {
        Level& lv = leaf();
        if (lv.idx > 0) {
            lv.idx = std::min(lv.idx, lv.node.count(t.keyLength)) - 1;
            return true;
        }
        return prevLeaf(t, load);
    }
    void last(const TagInfo& t, const Loader& load) {
        levels.clear();
        loads = 0;
        descendLast(t, load, t.rootPage);
        if (!atEntry(t)) prevLeaf(t, load);
    }
    void first(const TagInfo& t, const Loader& load) {
        levels.clear();
        loads = 0;
        descendFirst(t, load, t.rootPage);
        if (!atEntry(t)) nextLeaf(t, load);
    }
    // Onto the first entry not before (key, recno), or after it when after is set; the end of the last
    // leaf when there is none.
    void seek(const TagInfo& t, const Loader& load, const uint8_t* key, uint32_t recno, bool after) {
        levels.clear();
        loads = 0;
        uint32_t page = t.rootPage;
        for (;;) {
            Node n = fetch(t, load, page);
            const size_t count = n.count(t.keyLength);
            size_t i = 0;
            if (n.leaf) {
                while (i < count) {
                    const int c = compareEntries(t, n.key(i, t.keyLength), n.ptrs[i], key, recno);
                    if (after ? c > 0 : c >= 0) break;
                    ++i;
                }
                levels.push_back({std::move(n), i});
                break;
            }
            while (i < count && mdx::compareKeys(t, n.key(i, t.keyLength), key) < 0) ++i;
            page = n.ptrs[i];
            levels.push_back({std::move(n), i});
        }
        if (!atEntry(t)) nextLeaf(t, load);
        // Separators may lie above their child's keys: entries before the place may follow.
        while (atEntry(t)) {
            const int c = compareEntries(t, this->key(t), this->recno(), key, recno);
            if (after ? c > 0 : c >= 0) break;
            step(t, load);
        }
    }
};

bool readChecks = true;

struct TagState {
    TagInfo info;
    int field = -1;  // table field of the key; -1: not a key this engine makes
};

}  // namespace

struct MdxIndex::Impl {
    std::filesystem::path path;
    FileOps* ops = &systemFileOps();  // the table's
    int fd = -1;
    bool writable = false;
    HeaderInfo table;  // layout of the table's records
    mdx::FileHeader header;
    std::deque<TagState> tags;  // a deque: adding a tag leaves references to the others good
    std::string problem;
    // Tags found damaged as they were read: never kept up, built anew by the next settle.
    std::map<std::string, std::string> damagedTags;  // name: the message that says what is wrong
    std::function<bool()> repair;
    uint64_t loadedStamp = 0;  // the file's stamp when a walk last read the header and tags; 0: not known
    // Nodes walks read while the file was as loadedStamp says, by tag header page and page.
    std::unordered_map<uint64_t, Node> walkNodes;

    // A change in progress: bytes as they were before it (by offset), and the file's pages before it.
    bool inChange = false;
    bool locked = false;
    std::map<uint64_t, std::vector<uint8_t>> before;
    uint32_t pagesBefore = 0;

    ~Impl() {
        if (fd >= 0) ops->close(fd);
    }
    std::string name() const { return fileLabel(path); }
    // The tag a walk follows, looked up anew each time: another program may have taken it away since.
    const TagInfo& tagNamed(const std::string& tag) const {
        for (const TagState& ts : tags)
            if (ts.info.name == tag) return ts.info;
        throw EDatabaseError(ErrorKind::NotFound,
                             "Indeksen " + tag + " finnes ikke lenger i " + name() + ".");
    }

    size_t readAt(uint8_t* buf, size_t len, uint64_t off) const {
        return readAll(*ops, fd, buf, len, off, path, kIndexNoun);
    }
    void writeAt(const uint8_t* buf, size_t len, uint64_t off) {
        writeAll(*ops, fd, buf, len, off, path, kIndexNoun);
    }
    void sync() { syncFile(*ops, fd, path, kIndexNoun); }
    // A write inside a change keeps what it overwrites, for rollback.
    void writeKept(const uint8_t* buf, size_t len, uint64_t off) {
        if (inChange && !before.count(off)) {
            std::vector<uint8_t> old;  // a new block stays empty: the truncation takes it back
            if (off < static_cast<uint64_t>(pagesBefore) * kPageSize) {
                old.resize(len);
                old.resize(readAt(old.data(), len, off));
            }
            before.emplace(off, std::move(old));
        }
        writeAt(buf, len, off);
    }

    bool lock(short type) {
        const auto until = std::chrono::steady_clock::now() + kLockWait;
        while (ops->lock(fd, kLockBase, type) != 0) {
            if (errno != EAGAIN && errno != EACCES) ioFail(path, "kan ikke låses", errno);
            if (type == F_UNLCK || std::chrono::steady_clock::now() >= until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    void lockOrFail(short type) {
        if (!lock(type))
            throw EDatabaseError(ErrorKind::InUse, "Indeksfilen " + name() +
                                                       " er låst av en annen bruker; prøv igjen om litt.");
    }
    void unlockQuietly() {
        try {
            lock(F_UNLCK);
        } catch (...) {
        }
    }

    // What tells a reader that pages it holds may be stale.
    uint64_t stamp() const {
        const FileIdentity id = identityOf(*ops, fd, path, kIndexNoun);
        uint8_t b[4] = {0, 0, 0, 0};
        readAt(b, 4, mdx::kChangeCounterOffset);
        uint64_t s = static_cast<uint64_t>(id.mtimeNs);
        s = s * 31 + id.size;
        return s * 31 + detail::le32(b);
    }

    std::optional<TableStamp> storedStamp() const {
        uint8_t b[mdx::kTableStampLength];
        if (readAt(b, sizeof b, mdx::kTableStampOffset) != sizeof b ||
            std::all_of(b, b + sizeof b, [](uint8_t c) { return c == 0; }))
            return std::nullopt;
        return mdx::readTableStamp(b);
    }

    Node loadNode(const TagInfo& t, uint32_t page) const {
        if (page < mdx::kHeaderPages || page >= header.pages)
            mdx::damaged(name(), "indeksen " + t.name + " viser til side " + std::to_string(page) +
                                     ", som ikke finnes");
        uint8_t b[kBlockSize];
        if (readAt(b, kBlockSize, static_cast<uint64_t>(page) * kPageSize) != kBlockSize)
            mdx::damaged(name(), "side " + std::to_string(page) + " i indeksen " + t.name +
                                     " mangler (filen er for kort)");
        return mdx::parseNode(t, page, b, name());
    }
    TreePath::Loader loader(const TagInfo& t) const {
        return {[this, &t](uint32_t page) { return loadNode(t, page); }, header.pages / mdx::kBlockPages + 1,
                &path, nullptr};
    }

    // A tag found damaged: noted, so that it is neither used nor kept up until built anew.
    void noteDamaged(const TagInfo& t, const std::string& message) { damagedTags.emplace(t.name, message); }
    [[noreturn]] void tagDamaged(const TagInfo& t, const std::string& why) {
        const std::string message =
            "Indeksfilen " + name() + " er skadet: indeksen " + t.name + " " + why + ".";
        noteDamaged(t, message);
        throw EDatabaseError(ErrorKind::Damaged, message);
    }
    // No page of a tag's header or of another tag's root is a node of this one.
    void checkPage(const TagInfo& t, uint32_t page) {
        for (const TagState& o : tags)
            if (page == o.info.headerPage || (page == o.info.rootPage && o.info.name != t.name))
                tagDamaged(
                    t, "viser til side " + std::to_string(page) + ", som hører til indeksen " + o.info.name);
    }
    // What is cheap to see of a node as it is read: its keys in order.
    void checkNode(const TagInfo& t, const Node& n) {
        const size_t kl = t.keyLength;
        for (size_t i = 1; i < n.count(kl); ++i) {
            const int c = mdx::compareKeys(t, n.key(i - 1, kl), n.key(i, kl));
            if (c > 0 || (n.leaf && c == 0 && n.ptrs[i - 1] >= n.ptrs[i]))
                tagDamaged(t, "har nøkler i feil rekkefølge på side " + std::to_string(n.page));
        }
    }
    // A child's keys lie at or below the parent's key for it.
    void checkChild(const TagInfo& t, const TreePath::Level& up, const Node& child) {
        const size_t kl = t.keyLength, n = child.count(kl);
        if (up.idx < up.node.count(kl) && n > 0 &&
            mdx::compareKeys(t, child.key(n - 1, kl), up.node.key(up.idx, kl)) > 0)
            tagDamaged(t, "har nøkler på side " + std::to_string(child.page) + " over grensen på side " +
                              std::to_string(up.node.page));
    }
    // The loader and the path for walks and changes of a tag: every node read is checked.
    // read: how a node is read (loadNode when none).
    TreePath::Loader checkedLoader(const TagInfo& t, std::function<Node(uint32_t page)> read = {}) {
        TreePath::Loader load = loader(t);
        if (read) load.read = read;
        if (!readChecks) return load;
        load.read = [this, &t, read = load.read](uint32_t page) {
            checkPage(t, page);
            try {
                Node n = read(page);
                checkNode(t, n);
                return n;
            } catch (const EDatabaseError& e) {
                if (e.kind() == ErrorKind::Damaged) noteDamaged(t, e.what());
                throw;
            }
        };
        load.checkChild = [this, &t](const TreePath::Level& up, const Node& n) { checkChild(t, up, n); };
        return load;
    }
    void refuseDamaged(const TagInfo& t) {
        if (const auto it = damagedTags.find(t.name); it != damagedTags.end())
            throw EDatabaseError(ErrorKind::Damaged, it->second);
    }
    void storeNode(const TagInfo& t, const Node& n) {
        uint8_t b[kBlockSize];
        mdx::writeNode(t, n, b);
        writeKept(b, kBlockSize, static_cast<uint64_t>(n.page) * kPageSize);
    }
    uint32_t allocBlock() {
        const uint32_t page = header.pages;
        if (page > UINT32_MAX - mdx::kBlockPages * 2)
            throw EDatabaseError(ErrorKind::InvalidValue, "Indeksfilen " + name() + " kan ikke bli større.");
        header.pages += mdx::kBlockPages;
        return page;
    }

    // Reads the header and every tag from the file as it is now.
    void load() {
        loadedStamp = 0;
        walkNodes.clear();
        std::vector<uint8_t> head(kHeaderBytes);
        head.resize(readAt(head.data(), head.size(), 0));
        header = mdx::parseFileHeader(head.data(), head.size(), name());
        const uint64_t size = identityOf(*ops, fd, path, kIndexNoun).size;
        if (static_cast<uint64_t>(header.pages) * kPageSize > size)
            mdx::damaged(name(), "filen er kortere enn hodet sier (" + std::to_string(size) + " byte)");
        std::vector<TagState> loaded;
        for (uint32_t i = 0; i < header.tagsInUse; ++i) {
            const uint8_t* entry = head.data() + mdx::kTagTableOffset + i * mdx::kTagEntryLength;
            const uint32_t hp = detail::le32(entry);
            if (hp < mdx::kHeaderPages || hp >= header.pages)
                mdx::damaged(name(), "indeks nummer " + std::to_string(i + 1) + " viser til side " +
                                         std::to_string(hp));
            uint8_t th[kBlockSize];
            if (readAt(th, kBlockSize, static_cast<uint64_t>(hp) * kPageSize) != kBlockSize)
                mdx::damaged(name(), "indeks nummer " + std::to_string(i + 1) + " viser til side " +
                                         std::to_string(hp) + " (filen er for kort)");
            TagState ts;
            ts.info = mdx::parseTag(entry, th, name());
            if (ts.info.rootPage < mdx::kHeaderPages || ts.info.rootPage >= header.pages)
                mdx::damaged(name(), "indeksen " + ts.info.name + " har ingen rotside");
            ts.field = fieldOf(ts.info);
            loaded.push_back(std::move(ts));
        }
        // In place: references to tags stay good over a reload (walkers, callers of tag()).
        if (loaded.size() < tags.size()) tags.resize(loaded.size());
        for (size_t i = 0; i < loaded.size(); ++i) {
            if (i < tags.size())
                tags[i] = std::move(loaded[i]);
            else
                tags.push_back(std::move(loaded[i]));
        }
        problem.clear();
        for (const TagState& ts : tags) {
            if (ts.field >= 0) continue;
            if (const std::string m = keyMismatch(ts.info); !m.empty()) {
                problem = "indeksen " + ts.info.name + " i " + name() + " er skadet: " + m;
                break;
            }
            problem = "indeksen " + ts.info.name + " i " + name() + " har nøkkeluttrykket «" +
                      ts.info.expression + "»" +
                      (ts.info.hasFilter ? " med filteret «" + ts.info.filter + "»" : std::string()) +
                      (ts.info.unique() ? " (unik)" : "") + ", som programmet ikke kan holde ved like";
            break;
        }
    }

    // The field a key expression names alone; -1 when it names none.
    int namedField(const TagInfo& t) const {
        std::string expr = t.expression;
        while (!expr.empty() && expr.back() == ' ') expr.pop_back();
        while (!expr.empty() && expr.front() == ' ') expr.erase(expr.begin());
        for (size_t i = 0; i < table.fields.size(); ++i) {
            const FieldDef& f = table.fields[i];
            if (!f.system && detail::sameIgnoringCase(f.name, expr)) return static_cast<int>(i);
        }
        return -1;
    }
    // How a tag over one field has keys of another type or length than the field gives; empty when they fit
    // or the key is no lone field.
    std::string keyMismatch(const TagInfo& t) const {
        const int i = namedField(t);
        if (i < 0) return {};
        const FieldDef& f = table.fields[static_cast<size_t>(i)];
        TagInfo want;
        std::string why;
        if (!mdx::tagForField(f, want, why)) return {};
        if (want.keyType != (t.keyType == 'F' ? 'N' : t.keyType))
            return "nøkkeltypen " + std::string(1, t.keyType) + " passer ikke til feltet " + f.name +
                   " (type " + std::string(1, f.type) + ")";
        if (want.keyLength != t.keyLength)
            return "nøkkellengden " + std::to_string(t.keyLength) + " passer ikke til feltet " + f.name +
                   " (" + std::to_string(want.keyLength) + " byte)";
        return {};
    }
    int fieldOf(const TagInfo& t) const {
        if (t.hasFilter || t.unique() || !keyMismatch(t).empty()) return -1;
        const int i = namedField(t);
        TagInfo want;
        std::string why;
        if (i < 0 || !mdx::tagForField(table.fields[static_cast<size_t>(i)], want, why)) return -1;
        return i;
    }

    void writeHeaderAndTable() {
        std::vector<uint8_t> head(kHeaderBytes, 0);
        readAt(head.data(), head.size(), 0);
        std::fill(head.begin() + mdx::kTagTableOffset, head.end(), 0);
        mdx::writeFileHeader(header, head.data());
        // The tag table is also a binary tree by name: left, right and parent by entry number (from 1).
        std::vector<size_t> byName(tags.size());
        std::iota(byName.begin(), byName.end(), 0);
        std::sort(byName.begin(), byName.end(),
                  [&](size_t a, size_t b) { return tags[a].info.name < tags[b].info.name; });
        std::vector<uint8_t> left(tags.size()), right(tags.size()), parent(tags.size());
        std::function<int(size_t, size_t, int)> build = [&](size_t lo, size_t hi, int up) -> int {
            if (lo >= hi) return 0;
            const size_t mid = (lo + hi) / 2;
            const size_t e = byName[mid];
            parent[e] = static_cast<uint8_t>(up);
            left[e] = static_cast<uint8_t>(build(lo, mid, static_cast<int>(e + 1)));
            right[e] = static_cast<uint8_t>(build(mid + 1, hi, static_cast<int>(e + 1)));
            return static_cast<int>(e + 1);
        };
        build(0, tags.size(), 0);
        for (size_t i = 0; i < tags.size(); ++i)
            mdx::writeTagEntry(tags[i].info, left[i], right[i], parent[i],
                               head.data() + mdx::kTagTableOffset + i * mdx::kTagEntryLength);
        writeKept(head.data(), head.size(), 0);
    }
    void writeTagHeaderBlock(const TagInfo& t) {
        uint8_t b[kBlockSize];
        mdx::writeTagHeader(t, b);
        writeKept(b, kBlockSize, static_cast<uint64_t>(t.headerPage) * kPageSize);
    }

    // Blocks of a new tree, written a chunk at a time: pages are taken in order, so chunks follow one
    // another.
    struct BlockWriter {
        Impl& ix;
        const TagInfo& t;
        uint64_t at;
        std::vector<uint8_t> out;
        void emit(const Node& node) {
            const size_t end = out.size();
            out.resize(end + kBlockSize);
            mdx::writeNode(t, node, out.data() + end);
            if (out.size() >= size_t{64} << 10) flush();
        }
        uint64_t unsent = at;  // where the bytes not yet sent on to the disk begin
        void flush() {
            ix.writeKept(out.data(), out.size(), at);
            at += out.size();
            out.clear();
            // The disk writes a megabyte while the next is made, so that the sync at the end waits less.
            if (at - unsent >= kWriteAhead) {
                ix.ops->startWriteBack(ix.fd, unsent, at - unsent);
                unsent = at;
            }
        }
    };
    // Children of one level of the tree: their pages and the last key below each.
    struct Level {
        std::vector<uint32_t> pages;
        std::vector<uint8_t> lastKeys;
    };

    // The keys of every record, sorted, laid out as full leaves with branches above; returns the root.
    uint32_t buildTree(const TagInfo& t, int field, DbfFile& file) {
        const FieldDef& f = table.fields[static_cast<size_t>(field)];
        const uint32_t n = file.recordCount();
        const size_t kl = t.keyLength;
        mdx::TagEntries entries(table, f, t, file, path.parent_path());
        BlockWriter w{*this, t, uint64_t{header.pages} * kPageSize, {}};
        Level level;
        size_t i = 0;
        Node leaf;  // one for every leaf: its room is kept
        do {
            leaf.page = allocBlock();
            const size_t take = std::min<size_t>(t.maxKeys, n - i);
            leaf.keys.resize(take * kl);
            leaf.ptrs.resize(take);
            entries.next(take, leaf.keys.data(), leaf.ptrs.data());
            i += take;
            w.emit(leaf);
            level.pages.push_back(leaf.page);
            level.lastKeys.insert(level.lastKeys.end(),
                                  leaf.keys.end() - static_cast<std::ptrdiff_t>(take ? kl : 0),
                                  leaf.keys.end());
        } while (i < n);
        while (level.pages.size() > 1) level = branchesOver(t, level, w);
        w.flush();
        return level.pages.front();
    }
    // Branches over a level: each holds up to maxKeys keys and one child more.
    Level branchesOver(const TagInfo& t, const Level& level, BlockWriter& w) {
        const size_t kl = t.keyLength;
        Level up;
        for (size_t c = 0; c < level.pages.size();) {
            const size_t take = std::min<size_t>(t.maxKeys + 1u, level.pages.size() - c);
            Node br;
            br.leaf = false;
            br.page = allocBlock();
            const auto key = [&](size_t k) {
                return level.lastKeys.begin() + static_cast<std::ptrdiff_t>(k * kl);
            };
            br.keys.assign(key(c), key(c + take - 1));
            br.ptrs.assign(level.pages.begin() + static_cast<std::ptrdiff_t>(c),
                           level.pages.begin() + static_cast<std::ptrdiff_t>(c + take));
            w.emit(br);
            up.pages.push_back(br.page);
            up.lastKeys.insert(up.lastKeys.end(), key(c + take - 1), key(c + take));
            c += take;
        }
        return up;
    }

    // B-tree changes: an entry in, an entry out.
    void insertEntry(TagInfo& t, const uint8_t* key, uint32_t recno) {
        TreePath path;
        const auto load = checkedLoader(t);
        path.seek(t, load, key, recno, false);
        const size_t kl = t.keyLength;
        // The new entry and, when a node overflows, the separator and new right node going up.
        auto& lv = path.levels;
        size_t l = lv.size() - 1;
        {
            Node& leaf = lv[l].node;
            const size_t at = lv[l].idx;
            leaf.keys.insert(leaf.keys.begin() + static_cast<std::ptrdiff_t>(at * kl), key, key + kl);
            leaf.ptrs.insert(leaf.ptrs.begin() + static_cast<std::ptrdiff_t>(at), recno);
        }
        std::vector<uint8_t> sep;
        uint32_t newChild = 0;
        for (;;) {
            Node& n = lv[l].node;
            const size_t count = n.count(kl);
            if (count <= t.maxKeys) {
                storeNode(t, n);
                return;
            }
            Node right;
            right.leaf = n.leaf;
            right.page = allocBlock();
            if (n.leaf) {
                // An entry added at the very end (appends in key order) leaves the left node full.
                const bool atEnd = lv[l].idx == count - 1;
                const size_t m = atEnd ? count - 1 : count / 2;
                right.keys.assign(n.keys.begin() + static_cast<std::ptrdiff_t>(m * kl), n.keys.end());
                right.ptrs.assign(n.ptrs.begin() + static_cast<std::ptrdiff_t>(m), n.ptrs.end());
                n.keys.resize(m * kl);
                n.ptrs.resize(m);
                sep.assign(n.keys.end() - static_cast<std::ptrdiff_t>(kl), n.keys.end());
            } else {
                const size_t m = count / 2;
                sep.assign(n.keys.begin() + static_cast<std::ptrdiff_t>(m * kl),
                           n.keys.begin() + static_cast<std::ptrdiff_t>((m + 1) * kl));
                right.keys.assign(n.keys.begin() + static_cast<std::ptrdiff_t>((m + 1) * kl), n.keys.end());
                right.ptrs.assign(n.ptrs.begin() + static_cast<std::ptrdiff_t>(m + 1), n.ptrs.end());
                n.keys.resize(m * kl);
                n.ptrs.resize(m + 1);
            }
            storeNode(t, n);
            storeNode(t, right);
            newChild = right.page;
            if (l == 0) {
                Node root;
                root.leaf = false;
                root.page = allocBlock();
                root.keys = sep;
                root.ptrs = {n.page, newChild};
                storeNode(t, root);
                t.rootPage = root.page;
                writeTagHeaderBlock(t);
                return;
            }
            --l;
            Node& up = lv[l].node;
            const size_t at = lv[l].idx;
            up.keys.insert(up.keys.begin() + static_cast<std::ptrdiff_t>(at * kl), sep.begin(), sep.end());
            up.ptrs.insert(up.ptrs.begin() + static_cast<std::ptrdiff_t>(at + 1), newChild);
        }
    }

    void removeEntry(const TagInfo& t, const uint8_t* key, uint32_t recno) {
        TreePath path;
        path.seek(t, checkedLoader(t), key, recno, false);
        if (!path.atEntry(t) || path.recno() != recno || mdx::compareKeys(t, path.key(t), key) != 0)
            throw EDatabaseError(ErrorKind::Damaged, "Indeksen " + t.name + " i " + name() +
                                                         " er ikke i takt med tabellen: post " +
                                                         std::to_string(recno) +
                                                         " mangler der. Kjør «kesp-dbf check» på tabellen.");
        Node& leaf = path.leaf().node;
        const size_t at = path.leaf().idx;
        const size_t kl = t.keyLength;
        leaf.keys.erase(leaf.keys.begin() + static_cast<std::ptrdiff_t>(at * kl),
                        leaf.keys.begin() + static_cast<std::ptrdiff_t>((at + 1) * kl));
        leaf.ptrs.erase(leaf.ptrs.begin() + static_cast<std::ptrdiff_t>(at));
        storeNode(t, leaf);
    }

    void startChange() {
        lockOrFail(F_WRLCK);
        locked = true;
        try {
            load();  // other users' changes since we last looked
        } catch (...) {
            unlockQuietly();
            locked = false;
            throw;
        }
        before.clear();
        pagesBefore = header.pages;
        inChange = true;
    }
    void finishChange() {
        ++header.changeCounter;
        writeHeaderAndTable();
        sync();
    }
    void stopChange() noexcept {
        inChange = false;
        before.clear();
        if (locked) unlockQuietly();
        locked = false;
    }
    void undoChange() noexcept {
        try {
            for (auto& [off, bytes] : before)
                if (!bytes.empty()) writeAt(bytes.data(), bytes.size(), off);
            if (ops->truncate(fd, static_cast<uint64_t>(pagesBefore) * kPageSize) != 0) {
            }
            sync();
        } catch (...) {
            // What could not be put back is found out of step at the next opening (the table's mark stays).
        }
        try {
            load();
        } catch (...) {
        }
        stopChange();
    }
};

// A walk over a whole tag from its last entry backwards, for the last rows of a large table in the tag's
// order without reading the rows before them. A batch at a time under one read lock, like the walk forwards;
// each batch finds its place again from the root, after the entry handed out last, so that another user's
// changes between batches are walked as the tag is now.
class TagReverseWalker final : public RowOrder {
  public:
    TagReverseWalker(MdxIndex::Impl& index, std::string tag) : ix_(index), tag_(std::move(tag)) {}

    void rewind() override {
        started_ = done_ = false;
        last_.clear();
        recnos_.clear();
        pos_ = 0;
        batch_ = kFirstBatch;
    }
    void refresh() override {
        if (pos_ == recnos_.size() || ix_.stamp() == stamp_) return;
        keepLastHandedOut();
        recnos_.erase(recnos_.begin() + static_cast<std::ptrdiff_t>(pos_), recnos_.end());
        keys_.resize(recnos_.size() * keyLength_);
    }
    std::optional<uint32_t> next() override {
        if (pos_ == recnos_.size() && !refill()) return std::nullopt;
        return recnos_[pos_++];
    }

  private:
    static constexpr size_t kFirstBatch = 64;
    static constexpr size_t kBatchBytes = 256 << 10;

    const TagInfo& info() const { return ix_.tagNamed(tag_); }
    void keepLastHandedOut() {
        if (pos_ == 0) return;
        last_.assign(keys_.begin() + static_cast<std::ptrdiff_t>((pos_ - 1) * keyLength_),
                     keys_.begin() + static_cast<std::ptrdiff_t>(pos_ * keyLength_));
        lastRecno_ = recnos_[pos_ - 1];
    }
    bool refill() {
        keepLastHandedOut();
        recnos_.clear();
        keys_.clear();
        pos_ = 0;
        if (done_) return false;
        const bool locked = ix_.lock(F_RDLCK);
        try {
            readBatch();
        } catch (...) {
            if (locked) ix_.unlockQuietly();
            throw;
        }
        if (locked) ix_.unlockQuietly();
        return !recnos_.empty();
    }
    void readBatch() {
        if (const uint64_t s = ix_.stamp(); s != stamp_) {
            stamp_ = s;
            if (!ix_.inChange) ix_.load();
        }
        const TagInfo& t = info();
        ix_.refuseDamaged(t);
        keyLength_ = t.keyLength;
        const auto load = ix_.checkedLoader(t);
        TreePath path;
        if (!started_ || last_.size() != t.keyLength) {
            path.last(t, load);
            started_ = true;
        } else {
            // Onto the entry handed out last (or the first after it, when it went), then the one before.
            path.seek(t, load, last_.data(), lastRecno_, false);
            if (!path.back(t, load)) {
                done_ = true;
                return;
            }
        }
        const size_t want = batch_;
        batch_ = std::min(batch_ * 2, std::max(kFirstBatch, kBatchBytes / (t.keyLength + 4)));
        while (recnos_.size() < want && path.atEntry(t)) {
            keys_.insert(keys_.end(), path.key(t), path.key(t) + t.keyLength);
            recnos_.push_back(path.recno());
            if (!path.back(t, load)) {
                done_ = true;
                break;
            }
        }
    }

    MdxIndex::Impl& ix_;
    std::string tag_;
    bool started_ = false;
    bool done_ = false;  // the first entry of the tag handed out
    uint64_t stamp_ = 0;
    size_t batch_ = kFirstBatch;
    size_t keyLength_ = 0;
    std::vector<uint32_t> recnos_;
    std::vector<uint8_t> keys_;
    size_t pos_ = 0;
    std::vector<uint8_t> last_;
    uint32_t lastRecno_ = 0;
};

// A lazy walk over one tag (see MdxIndex::walk). Entries are read ahead a batch at a time under one read
// lock and handed out from memory, so that a batch costs one lock, one check that the file is current and
// its pages, however many rows it gives. Like the table's cached blocks, a batch stands until the table
// learns what others did (refresh): a batch read before another user's change is then dropped, and the
// walk goes on after the last entry handed out, in the tag as it is now.
class TagWalker final : public RowOrder {
  public:
    TagWalker(MdxIndex::Impl& index, size_t tag, std::optional<std::vector<uint8_t>> key)
        : ix_(index), tag_(index.tags[tag].info.name), key_(std::move(key)) {}

    void rewind() override {
        started_ = false;
        resume_ = false;
        path_.levels.clear();
        dropAhead();
        last_.clear();
        batch_ = kFirstBatch;
    }
    void refresh() override {
        if (pos_ == recnos_.size() || ix_.stamp() == stamp_) return;
        keepLastHandedOut();
        dropAhead();
        resume_ = true;
    }
    std::optional<uint32_t> next() override {
        if (pos_ == recnos_.size() && !refill()) return std::nullopt;
        return recnos_[pos_++];
    }
    std::shared_ptr<RowOrder> reversed() const override {
        if (key_) return nullptr;
        return std::make_shared<TagReverseWalker>(ix_, tag_);
    }

  private:
    static constexpr size_t kFirstBatch = 64;         // a screenful and some: one leaf
    static constexpr size_t kBatchBytes = 256 << 10;  // what a batch holds at most, keys and record numbers

    const TagInfo& info() const { return ix_.tagNamed(tag_); }
    void dropAhead() {
        recnos_.clear();
        keys_.clear();
        pos_ = 0;
    }
    // The last entry handed out, for finding the place again in pages that changed.
    void keepLastHandedOut() {
        if (pos_ == 0) return;
        const size_t kl = keys_.size() / recnos_.size();
        last_.assign(keys_.begin() + static_cast<std::ptrdiff_t>((pos_ - 1) * kl),
                     keys_.begin() + static_cast<std::ptrdiff_t>(pos_ * kl));
        lastRecno_ = recnos_[pos_ - 1];
    }
    // The next batch; false at the end of the walk.
    bool refill() {
        keepLastHandedOut();
        dropAhead();
        try {
            readLocked();
        } catch (const EDatabaseError& e) {
            // A tag found damaged is built anew, and the walk goes on after the last entry handed out.
            if (e.kind() != ErrorKind::Damaged || !repairOnce()) throw;
            dropAhead();
            readLocked();
        }
        return !recnos_.empty();
    }
    void readLocked() {
        const bool locked = ix_.lock(F_RDLCK);  // a writer that holds it long: read on, the stamp tells
        try {
            readBatch();
        } catch (...) {
            if (locked) ix_.unlockQuietly();
            throw;
        }
        if (locked) ix_.unlockQuietly();
    }
    // The tags built anew (outside the read lock), once a walk; false when they cannot be.
    bool repairOnce() {
        if (repaired_ || !ix_.repair) return false;
        repaired_ = true;
        if (!ix_.repair()) return false;
        resume_ = started_;
        return true;
    }
    void readBatch() {
        if (const uint64_t s = ix_.stamp(); s != stamp_) {
            stamp_ = s;
            // The header and tags as last read stand while the file is as it was then.
            if (!ix_.inChange && s != ix_.loadedStamp) {
                ix_.load();
                ix_.loadedStamp = s;
            }
            resume_ = resume_ || started_;
        }
        const TagInfo& t = info();
        ix_.refuseDamaged(t);
        const auto load = ix_.checkedLoader(t, [this, &t](uint32_t page) { return loadNode(t, page); });
        span_.pages = 0;  // pages read under an earlier lock may be stale
        if (resume_) resume(t, load);
        if (!started_) {
            if (key_)
                path_.seek(t, load, key_->data(), 0, false);
            else
                path_.first(t, load);
            started_ = true;
        }
        const size_t kl = t.keyLength;
        const size_t want = batch_;
        batch_ = std::min(batch_ * 2, std::max(kFirstBatch, kBatchBytes / (kl + 4)));
        // The rest of a leaf at a time; a walk over one key stops at the first other key.
        while (recnos_.size() < want && path_.atEntry(t)) {
            TreePath::Level& lv = path_.leaf();
            const size_t end = std::min(lv.node.count(kl), lv.idx + (want - recnos_.size()));
            size_t i = lv.idx;
            while (i < end && (!key_ || mdx::compareKeys(t, lv.node.key(i, kl), key_->data()) == 0)) ++i;
            if (i > lv.idx) checkFollows(t, lv.node, lv.idx);
            keys_.insert(keys_.end(), lv.node.key(lv.idx, kl), lv.node.key(i, kl));
            recnos_.insert(recnos_.end(), lv.node.ptrs.begin() + static_cast<std::ptrdiff_t>(lv.idx),
                           lv.node.ptrs.begin() + static_cast<std::ptrdiff_t>(i));
            lv.idx = i;
            if (i < end) break;
            if (!path_.atEntry(t)) path_.nextLeaf(t, load);
        }
    }
    // Entries stand in order within a page (checked as it is read); across pages, the first one taken from
    // a page follows the one before it.
    void checkFollows(const TagInfo& t, const Node& n, size_t i) {
        if (!readChecks) return;
        const size_t kl = t.keyLength;
        const bool inBatch = !recnos_.empty();
        if (!inBatch && last_.size() != kl) return;
        const uint8_t* prev = inBatch ? keys_.data() + keys_.size() - kl : last_.data();
        if (compareEntries(t, prev, inBatch ? recnos_.back() : lastRecno_, n.key(i, kl), n.ptrs[i]) >= 0)
            ix_.tagDamaged(t, "står ikke i orden ved post " + std::to_string(n.ptrs[i]));
    }
    // Blocks that follow the one read last are read many at once: a tag built in one go has its leaves
    // side by side. The span holds only while the batch's lock is held.
    //
    // The first few nodes of a walk (the way down to the first leaves) are kept by the index while the file
    // stays as it was, so that choosing a tag again, or another, reads none of them anew.
    Node loadNode(const TagInfo& t, uint32_t page) {
        const bool keep = !ix_.inChange && ix_.loadedStamp != 0 && ix_.loadedStamp == stamp_ &&
                          path_.loads <= kKeptNodesAWalk;
        const uint64_t id = uint64_t{t.headerPage} << 32 | page;
        if (keep)
            if (const auto it = ix_.walkNodes.find(id); it != ix_.walkNodes.end()) return it->second;
        Node n = readNode(t, page);
        if (keep) {
            if (ix_.walkNodes.size() >= kKeptNodes) ix_.walkNodes.clear();
            ix_.walkNodes.emplace(id, n);
        }
        return n;
    }
    Node readNode(const TagInfo& t, uint32_t page) {
        const uint32_t pages = ix_.header.pages;
        const bool follows = page == span_.last + mdx::kBlockPages;
        span_.last = page;
        if (page >= span_.first && page - span_.first + mdx::kBlockPages <= span_.pages)
            return mdx::parseNode(t, page, span_.bytes.data() + size_t{page - span_.first} * kPageSize,
                                  ix_.name());
        span_.want = follows ? std::min(span_.want * 2, kSpanPages) : mdx::kBlockPages;
        if (page < mdx::kHeaderPages || page >= pages || span_.want == mdx::kBlockPages) {
            span_.pages = 0;
            return ix_.loadNode(t, page);  // one block, and what is wrong with the page said as there
        }
        span_.bytes.resize(size_t{std::min(span_.want, pages - page)} * kPageSize);
        const size_t got = ix_.readAt(span_.bytes.data(), span_.bytes.size(), uint64_t{page} * kPageSize);
        span_.first = page;
        span_.pages = static_cast<uint32_t>(got / kPageSize);
        if (span_.pages < mdx::kBlockPages) return ix_.loadNode(t, page);
        return mdx::parseNode(t, page, span_.bytes.data(), ix_.name());
    }
    // Pages may have changed under us: find the place after the last entry handed out.
    void resume(const TagInfo& t, const TreePath::Loader& load) {
        resume_ = false;
        if (last_.size() != t.keyLength) {
            started_ = false;
            return;
        }
        path_.seek(t, load, last_.data(), lastRecno_, true);
    }

    MdxIndex::Impl& ix_;
    std::string tag_;
    std::optional<std::vector<uint8_t>> key_;
    TreePath path_;
    bool started_ = false;
    bool resume_ = false;  // pages changed since the path was found: seek again after last_
    bool repaired_ = false;
    // The stamp of the pages read; none yet, so that the first batch reads the header again: another user
    // may have grown the file since the index was loaded, and its pages would seem not to exist.
    uint64_t stamp_ = 0;
    size_t batch_ = kFirstBatch;    // entries the next batch reads: doubles as a walk goes on
    std::vector<uint32_t> recnos_;  // the batch read ahead
    std::vector<uint8_t> keys_;     // their keys
    size_t pos_ = 0;                // entries of the batch handed out
    std::vector<uint8_t> last_;
    uint32_t lastRecno_ = 0;
    static constexpr uint32_t kSpanPages = 128;  // 64 KiB
    static constexpr size_t kKeptNodesAWalk = 8, kKeptNodes = 256;
    struct {
        uint32_t first = 0, pages = 0;
        uint32_t last = 0;                 // the block asked for last
        uint32_t want = mdx::kBlockPages;  // doubles while blocks are read in file order
        std::vector<uint8_t> bytes;
    } span_;
};

MdxIndex::MdxIndex() : d(std::make_unique<Impl>()) {}
MdxIndex::~MdxIndex() = default;

std::optional<std::filesystem::path> MdxIndex::pathFor(const std::filesystem::path& table, FileOps& ops) {
    return findCaseInsensitive(table.parent_path(), table.stem().string() + ".MDX", ops);
}

std::unique_ptr<MdxIndex> MdxIndex::open(const std::filesystem::path& path, const DbfFile& table,
                                         bool writable) {
    std::unique_ptr<MdxIndex> ix(new MdxIndex());
    Impl& d = *ix->d;
    d.path = path;
    d.writable = writable;
    d.table = table.info();
    d.ops = &table.fileOps();
    d.fd = d.ops->open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK, 0);
    if (d.fd < 0) ioFail(path, "kan ikke åpnes", errno);
    FileIdentity id;
    if (d.ops->identity(d.fd, id) != 0) ioFail(path, "kan ikke åpnes", errno);
    if (!id.regular)
        throw EDatabaseError(ErrorKind::Damaged,
                             "Indeksfilen " + fileLabel(path) + " kan ikke åpnes: det er ikke en fil.");
    d.load();
    return ix;
}

std::unique_ptr<MdxIndex> MdxIndex::create(const std::filesystem::path& path, const DbfFile& table) {
    FileOps& ops = table.fileOps();
    const int fd = ops.open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) ioFail(path, "kan ikke opprettes", errno);
    std::unique_ptr<MdxIndex> ix(new MdxIndex());
    Impl& d = *ix->d;
    d.path = path;
    d.ops = &ops;
    d.fd = fd;
    d.writable = true;
    d.table = table.info();
    d.lockOrFail(F_WRLCK);
    try {
        if (ops.truncate(fd, 0) != 0) ioFail(path, "kan ikke skrives", errno);
        std::vector<uint8_t> head(kHeaderBytes, 0);
        d.header = mdx::FileHeader{};
        d.header.tableName = upper(table.path().stem().string());
        mdx::writeFileHeader(d.header, head.data());
        d.writeAt(head.data(), head.size(), 0);
        d.sync();
        d.load();
    } catch (...) {
        d.unlockQuietly();
        throw;
    }
    d.unlockQuietly();
    return ix;
}

const std::filesystem::path& MdxIndex::path() const {
    return d->path;
}
size_t MdxIndex::tagCount() const {
    return d->tags.size();
}
const mdx::TagInfo& MdxIndex::tag(size_t i) const {
    return d->tags.at(i).info;
}
int MdxIndex::findTag(std::string_view name) const {
    for (size_t i = 0; i < d->tags.size(); ++i)
        if (detail::sameIgnoringCase(d->tags[i].info.name, name)) return static_cast<int>(i);
    return -1;
}
int MdxIndex::tagField(size_t i) const {
    return d->tags.at(i).field;
}
const std::string& MdxIndex::maintenanceProblem() const {
    return d->problem;
}

void MdxIndex::addTag(const std::string& name, int field, DbfFile& table) {
    if (!d->writable) readOnly(d->name());
    const std::string tagName = upper(name);
    if (tagName.empty() || tagName.size() > 10)
        throw EDatabaseError(ErrorKind::InvalidValue, "Indeksnavnet «" + name + "» må ha 1 til 10 tegn.");
    if (field < 0 || static_cast<size_t>(field) >= d->table.fields.size())
        throw EDatabaseError(ErrorKind::NotFound, "Indeksen " + tagName + " har ikke noe felt i tabellen.");
    TagInfo t;
    std::string why;
    if (!mdx::tagForField(d->table.fields[static_cast<size_t>(field)], t, why))
        throw EDatabaseError(ErrorKind::InvalidValue,
                             "Indeksen " + tagName + " kan ikke lages: " + why + ".");
    t.name = tagName;
    d->startChange();
    try {
        if (findTag(tagName) >= 0)
            throw EDatabaseError(ErrorKind::InvalidValue,
                                 "Indeksen " + tagName + " finnes allerede i " + d->name() + ".");
        if (d->tags.size() >= mdx::kMaxTags)
            throw EDatabaseError(ErrorKind::InvalidValue,
                                 "Indeksfilen " + d->name() + " har ikke plass til flere indekser.");
        t.headerPage = d->allocBlock();
        t.rootPage = d->buildTree(t, field, table);
        d->writeTagHeaderBlock(t);
        d->tags.push_back({t, field});
        d->header.tagsInUse = static_cast<uint16_t>(d->tags.size());
        d->finishChange();
    } catch (...) {
        d->undoChange();
        throw;
    }
    d->stopChange();
}

void MdxIndex::rebuild(DbfFile& table) {
    if (!d->writable) readOnly(d->name());
    d->startChange();
    try {
        // The tags anew after the header: the old pages go.
        std::deque<TagState> kept = d->tags;
        // Pages of a tag that stays as written must not be reused.
        const bool all =
            std::all_of(kept.begin(), kept.end(), [](const TagState& ts) { return ts.field >= 0; });
        if (all) d->header.pages = mdx::kHeaderPages;
        for (TagState& ts : kept) {
            if (ts.field < 0) continue;  // a key this engine cannot make stays as it is written
            ts.info.headerPage = d->allocBlock();
            ts.info.rootPage = d->buildTree(ts.info, ts.field, table);
            d->writeTagHeaderBlock(ts.info);
        }
        d->tags = kept;
        d->finishChange();
        d->damagedTags.clear();
        if (d->ops->truncate(d->fd, static_cast<uint64_t>(d->header.pages) * kPageSize) != 0)
            ioFail(d->path, "kan ikke skrives", errno);
    } catch (...) {
        d->undoChange();
        throw;
    }
    d->stopChange();
}

std::shared_ptr<RowOrder> MdxIndex::walk(size_t tag, std::optional<std::vector<uint8_t>> key) {
    return std::make_shared<TagWalker>(*d, tag, std::move(key));
}

uint64_t MdxIndex::keyCount(size_t tag) {
    const TagInfo& t = d->tags.at(tag).info;
    TreePath p;
    const auto load = d->loader(t);
    uint64_t n = 0;
    p.first(t, load);
    while (p.atEntry(t)) {
        n += p.leaf().node.count(t.keyLength) - p.leaf().idx;
        if (!p.nextLeaf(t, load)) break;
    }
    return n;
}

std::vector<std::string> MdxIndex::verify(DbfFile& table) {
    std::vector<std::string> out;
    const uint32_t n = table.recordCount();
    for (size_t i = 0; i < d->tags.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (detail::sameIgnoringCase(d->tags[i].info.name, d->tags[j].info.name)) {
                out.push_back("Indeksfilen " + d->name() + " har to indekser med navnet " +
                              d->tags[i].info.name + "; bare den første brukes.");
                break;
            }
    for (size_t i = 0; i < d->tags.size(); ++i) {
        const TagState& ts = d->tags[i];
        const TagInfo& t = ts.info;
        const std::string label = "Indeksen " + t.name + " i " + d->name();
        try {
            std::vector<uint8_t> seen(static_cast<size_t>(n) + 1, 0);
            std::vector<uint8_t> prev, want(t.keyLength);
            uint32_t prevRecno = 0;
            uint64_t count = 0, disorder = 0, wrongKey = 0, twice = 0, foreign = 0;
            uint32_t firstDisorder = 0, firstWrong = 0, firstTwice = 0, firstForeign = 0;
            TreePath p;
            const auto load = d->loader(t);
            for (p.first(t, load); p.atEntry(t); p.step(t, load)) {
                ++count;
                const uint32_t r = p.recno();
                const uint8_t* k = p.key(t);
                if (!prev.empty() && compareEntries(t, prev.data(), prevRecno, k, r) > 0 && !disorder++)
                    firstDisorder = r;
                prev.assign(k, k + t.keyLength);
                prevRecno = r;
                if (r == 0 || r > n) {
                    if (!foreign++) firstForeign = r;
                    continue;
                }
                if (seen[r]++ && !twice++) firstTwice = r;
                if (ts.field >= 0) {
                    mdx::makeKey(d->table, d->table.fields[static_cast<size_t>(ts.field)], t, table.record(r),
                                 want.data());
                    if (mdx::compareKeys(t, want.data(), k) != 0 && !wrongKey++) firstWrong = r;
                }
            }
            const auto missing = static_cast<uint64_t>(std::count(seen.begin() + 1, seen.end(), 0));
            if (count != n)
                out.push_back(label + " har " + std::to_string(count) + " nøkler, men tabellen har " +
                              std::to_string(n) + " poster.");
            if (disorder)
                out.push_back(label + " står ikke i orden (" + std::to_string(disorder) +
                              " gang(er), første ved post " + std::to_string(firstDisorder) + ").");
            if (missing) {
                uint32_t first = 0;
                for (uint32_t r = 1; r <= n && !first; ++r)
                    if (!seen[r]) first = r;
                out.push_back(label + " mangler " + std::to_string(missing) + " post(er), første post " +
                              std::to_string(first) + ".");
            }
            if (twice)
                out.push_back(label + " har " + std::to_string(twice) +
                              " post(er) mer enn én gang, første post " + std::to_string(firstTwice) + ".");
            if (foreign)
                out.push_back(label + " viser til " + std::to_string(foreign) +
                              " post(er) som ikke finnes, første post " + std::to_string(firstForeign) + ".");
            if (wrongKey)
                out.push_back(label + " har feil nøkkel for " + std::to_string(wrongKey) +
                              " post(er), første post " + std::to_string(firstWrong) + ".");
            if (const std::string m = d->keyMismatch(t); !m.empty())
                out.push_back(label + " er skadet: " + m + "; nøklene er ikke sjekket.");
            else if (ts.field < 0)
                out.push_back(label + " har nøkkeluttrykket «" + t.expression +
                              "», som programmet ikke kan regne ut; nøklene er ikke sjekket.");
        } catch (const std::exception& e) {
            out.push_back(label + " kan ikke leses: " + e.what());
        }
    }
    return out;
}

bool MdxIndex::affects(const uint8_t* oldRecord, const uint8_t* newRecord) {
    if (d->tags.empty()) return false;
    if (!oldRecord) return true;
    for (const TagState& ts : d->tags) {
        if (ts.field < 0) return true;
        const FieldDef& f = d->table.fields[static_cast<size_t>(ts.field)];
        if (std::memcmp(oldRecord + f.offset, newRecord + f.offset, f.length) != 0) return true;
    }
    return false;
}

void MdxIndex::begin() {
    if (!d->writable) readOnly(d->name());
    d->startChange();
    if (!d->problem.empty()) {
        d->stopChange();
        throw EDatabaseError(ErrorKind::ReadOnly, "Tabellen kan ikke endres: " + d->problem + ".");
    }
    if (!d->damagedTags.empty()) {
        d->stopChange();
        throw EDatabaseError(ErrorKind::ReadOnly,
                             "Tabellen kan ikke endres: " + d->damagedTags.begin()->second);
    }
}

void MdxIndex::change(uint32_t recno, const uint8_t* oldRecord, const uint8_t* newRecord) {
    std::vector<uint8_t> oldKey, newKey;
    for (TagState& ts : d->tags) {
        TagInfo& t = ts.info;
        const FieldDef& f = d->table.fields[static_cast<size_t>(ts.field)];
        newKey.resize(t.keyLength);
        mdx::makeKey(d->table, f, t, newRecord, newKey.data());
        if (oldRecord) {
            oldKey.resize(t.keyLength);
            mdx::makeKey(d->table, f, t, oldRecord, oldKey.data());
            if (std::memcmp(oldKey.data(), newKey.data(), t.keyLength) == 0) continue;
            d->removeEntry(t, oldKey.data(), recno);
        }
        d->insertEntry(t, newKey.data(), recno);
    }
}

void MdxIndex::flush() {
    d->finishChange();
}

void MdxIndex::rollback() noexcept {
    if (d->inChange) d->undoChange();
}

void MdxIndex::end() noexcept {
    d->stopChange();
}

bool MdxIndex::settle(DbfFile& table) {
    if (!d->writable || !d->problem.empty()) return false;
    const bool unfinished = table.unfinishedWriteLeft();
    if (!unfinished && inStep(table)) return false;  // in step and nothing found damaged
    table.refresh();
    rebuild(table);
    if (unfinished) table.clearUpdatePending();
    written(table);
    return true;
}

bool MdxIndex::inStep(DbfFile& table) {
    return d->damagedTags.empty() && d->storedStamp() == table.stamp();
}

void MdxIndex::setRepair(std::function<bool()> repair) {
    d->repair = std::move(repair);
}

void setIndexReadChecks(bool on) {
    readChecks = on;
}

void MdxIndex::written(DbfFile& table) noexcept {
    if (!d->writable) return;
    try {
        // Not synced: a stamp lost in a crash only brings the tags built anew.
        uint8_t b[mdx::kTableStampLength];
        mdx::writeTableStamp(table.stamp(), b);
        d->writeAt(b, sizeof b, mdx::kTableStampOffset);
    } catch (...) {
    }
}

std::optional<TableStamp> MdxIndex::tableStamp() const {
    return d->storedStamp();
}

}  // namespace db
