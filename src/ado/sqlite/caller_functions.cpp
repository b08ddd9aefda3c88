// Sets and maps of texts a caller defines as functions of the connection: the reference search
// counts a column's members of a set, the key-range pass looks each row's new code up in a map.
#include "ado/sqlite/provider.h"

#include <cmath>
#include <cstring>
#include <span>
#include <string>

using namespace Qt::StringLiterals;

namespace ado::sqlite {

namespace {

struct HeldTextMap {
    std::shared_ptr<const TextMap> texts;
    std::size_t hint;  // where the last lookup ended: a pass in key order finds the next row there
};

// name(key, value): the new text when key is a whole number the map holds and value is still
// its old text, byte for byte; NULL for a key it does not hold. A key it holds whose value
// changed is an error: the statement stops (an UPDATE with triggers may evaluate its SET after
// a trigger changed the row, where a NULL would be written). name(key, value, 1), for such a
// SET, takes a key it does not hold for an error too (a trigger moved the row's key).
void inTextMap(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (argc != 2 && argc != 3) return sqlite3_result_error(ctx, "se esperaban 2 o 3 argumentos", -1);
    const bool strict = argc == 3 && sqlite3_value_int(argv[2]) != 0;
    const auto moved = [ctx] { sqlite3_result_error(ctx, "Una fila ya no tiene la clave leída: otro la cambió.", -1); };
    int64_t key = 0;
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER) {
        key = sqlite3_value_int64(argv[0]);
    } else if (sqlite3_value_type(argv[0]) == SQLITE_FLOAT) {
        // As = compares them: a whole REAL equals the INTEGER of its value.
        const double d = sqlite3_value_double(argv[0]);
        if (!(std::fabs(d) < 9.2e18) || d != std::trunc(d)) return strict ? moved() : sqlite3_result_null(ctx);
        key = static_cast<int64_t>(d);
    } else {
        return strict ? moved() : sqlite3_result_null(ctx);
    }
    auto& held = *static_cast<HeldTextMap*>(sqlite3_user_data(ctx));
    const std::optional<TextMap::Texts> texts = held.texts->find(key, held.hint);
    if (!texts) return strict ? moved() : sqlite3_result_null(ctx);
    // Its kind first: reading a value as text converts it.
    const bool text = sqlite3_value_type(argv[1]) == SQLITE_TEXT;
    const auto* value = text ? reinterpret_cast<const char*>(sqlite3_value_text(argv[1])) : nullptr;
    const std::string_view current(value ? value : "",
                                   text ? static_cast<std::size_t>(sqlite3_value_bytes(argv[1])) : 0);
    if (!text || current != texts->from) {
        const std::string message =
            "La fila de clave " + std::to_string(key) + " ya no tiene el valor leído: otro la cambió.";
        return sqlite3_result_error(ctx, message.c_str(), static_cast<int>(message.size()));
    }
    sqlite3_result_text(ctx, texts->to.data(), static_cast<int>(texts->to.size()), SQLITE_STATIC);
}

// x as trim(x) gives it, without a call of its own per row.
std::string_view trimmed(sqlite3_value* x) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(x));
    std::string_view v(text ? text : "", static_cast<std::size_t>(sqlite3_value_bytes(x)));
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
    return v;
}

const TextSet& setOf(sqlite3_context* ctx) {
    return **static_cast<const std::shared_ptr<const TextSet>*>(sqlite3_user_data(ctx));
}

void inTextSet(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    sqlite3_result_int(ctx, setOf(ctx).contains(trimmed(argv[0])) ? 1 : 0);
}

// The aggregate's state, in the engine's own memory for it (zeroed at the first row): the rows'
// texts gathered a batch at a time, so the set looks them up together.
struct CountBatch {
    static constexpr std::size_t kTexts = 64;
    static constexpr std::size_t kBytes = 2048;
    int64_t members;
    uint32_t texts;
    uint32_t used;
    uint32_t starts[kTexts];
    uint32_t lengths[kTexts];
    char bytes[kBytes];

    void flush(const TextSet& set) {
        std::string_view views[kTexts];
        for (uint32_t i = 0; i < texts; ++i) views[i] = std::string_view(bytes + starts[i], lengths[i]);
        members += static_cast<int64_t>(set.countMembers(std::span(views, texts)));
        texts = 0;
        used = 0;
    }
};

void countInTextSet(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto* batch = static_cast<CountBatch*>(sqlite3_aggregate_context(ctx, sizeof(CountBatch)));
    if (!batch) return sqlite3_result_error_nomem(ctx);
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
    const std::string_view v = trimmed(argv[0]);
    const TextSet& set = setOf(ctx);
    if (v.size() > CountBatch::kBytes) {
        batch->members += set.contains(v) ? 1 : 0;
        return;
    }
    if (batch->texts == CountBatch::kTexts || v.size() > CountBatch::kBytes - batch->used) batch->flush(set);
    batch->starts[batch->texts] = batch->used;
    batch->lengths[batch->texts] = static_cast<uint32_t>(v.size());
    std::memcpy(batch->bytes + batch->used, v.data(), v.size());
    batch->used += static_cast<uint32_t>(v.size());
    ++batch->texts;
}

void countedInTextSet(sqlite3_context* ctx) {
    auto* batch = static_cast<CountBatch*>(sqlite3_aggregate_context(ctx, 0));
    if (!batch) return sqlite3_result_int64(ctx, 0);  // no rows
    batch->flush(setOf(ctx));
    sqlite3_result_int64(ctx, batch->members);
}

}  // namespace

// Application functions over the caller's texts. Direct only: the schema's triggers, views and
// indexes can never call them, and they replace none of the engine's functions.
// A set gives `name(x)` and the aggregate `name_count(x)`, its members among a column's rows.
bool SqliteProvider::defineTextSet(const QString& name, std::shared_ptr<const TextSet> texts) {
    auto held = [&texts] { return new std::shared_ptr<const TextSet>(texts); };
    const auto release = [](void* p) { delete static_cast<std::shared_ptr<const TextSet>*>(p); };
    if (!defineFunction(name, 1, held(), {&inTextSet}, release)) return false;
    bool both = false;
    try {
        both = defineFunction(name + u"_count"_s, 1, held(), {nullptr, &countInTextSet, &countedInTextSet}, release);
    } catch (...) {
        dropFunction(name);
        throw;
    }
    if (!both) dropFunction(name);
    return both;
}

// Two arguments or three (-1: any count; the call checks it).
bool SqliteProvider::defineTextMap(const QString& name, std::shared_ptr<const TextMap> texts) {
    return defineFunction(name, -1, new HeldTextMap{std::move(texts), 0}, {&inTextMap},
                          [](void* p) { delete static_cast<HeldTextMap*>(p); });
}

void SqliteProvider::dropTextSet(const QString& name) {
    dropFunction(name);
    dropFunction(name + u"_count"_s);
}

void SqliteProvider::dropTextMap(const QString& name) { dropFunction(name); }

// `held` belongs to the engine from here on: it frees it through `destroy`, also on failure.
bool SqliteProvider::defineFunction(const QString& name, int arguments, void* held, Calls calls,
                                    void (*destroy)(void*)) {
    waitStreams();
    const QByteArray n = name.toUtf8();
    if (!functions_.contains(name.toLower())) {
        // A build of SQLite without the function list cannot tell: no such functions there.
        Stmt st;
        if (sqlite3_prepare_v2(db_, "SELECT 1 FROM pragma_function_list WHERE name = ?1 COLLATE NOCASE", -1, st.out(),
                               nullptr) != SQLITE_OK) {
            destroy(held);
            return false;
        }
        sqlite3_bind_text(st, 1, n.constData(), static_cast<int>(n.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW) {
            destroy(held);
            throw makeError(vb::err::InvalidProcedureCall,
                            u"«"_s + name + u"» ya es una función de la base de datos."_s, u"42000"_s, 0);
        }
    }
    const int rc = sqlite3_create_function_v2(db_, n.constData(), arguments, SQLITE_UTF8 | SQLITE_DIRECTONLY, held,
                                              calls.scalar, calls.step, calls.final, destroy);
    if (rc != SQLITE_OK) throw engineError(rc, false);
    functions_.insert(name.toLower(), arguments);
    return true;
}

void SqliteProvider::dropFunction(const QString& name) {
    waitStreams();
    const auto it = functions_.constFind(name.toLower());
    if (it == functions_.cend()) return;
    const int rc = sqlite3_create_function_v2(db_, name.toUtf8().constData(), *it, SQLITE_UTF8, nullptr, nullptr,
                                              nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) throw engineError(rc, false);
    functions_.erase(it);
}

}  // namespace ado::sqlite
