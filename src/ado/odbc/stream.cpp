/*
 * Reads a forward-only statement's rows for a cursor. The constructor describes the columns and
 * chooses how to read: a BlockReader over bound buffers, or row-by-row reads into row_ when any
 * column is long. next() runs each fetch through the session and ends the stream when no row
 * comes. finish() frees the statement once, whether it is reached from next(), the destructor or
 * abandon(). The owner tracks the stream from construction; abandon() clears owner_, so a later
 * next() throws and the destructor skips both finish and untrack.
 */
#include "ado/odbc/stream.h"

#include "vb/error.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace ado::odbc {

Stream::Stream(Provider& owner, Session& session, Handle st)
    : owner_(&owner), session_(session), st_(std::move(st)), results_(st_, session.diagnostics()) {
    cols_ = describeColumns(results_);
    pieces_ = std::any_of(cols_.begin(), cols_.end(), [](const Column& c) { return c.info.isLong; });
    if (!pieces_) reader_ = std::make_unique<BlockReader>(results_, cols_);
    owner_->track(this);
    session_.streamOpened();
}

Stream::~Stream() {
    if (!owner_) return;
    finish();
    owner_->untrack(this);
}

bool Stream::next() {
    const Diagnostics& diag = session_.diagnostics();
    if (!owner_)
        throw diag.single(vb::err::ObjectClosed,
                          u"La conexión del conjunto de registros se cerró: no se pueden leer más filas."_s,
                          u"08003"_s);
    if (!st_.get()) return false;
    Utf8Calls utf8;
    const bool more = session_.run([&] {
        if (pieces_) return readRow(results_, cols_, row_);
        if (!reader_->next()) return false;
        // The reader flagged a value cut short; SQLSTATE 01004 is ODBC's string data
        // right-truncated.
        if (reader_->cut())
            throw diag.single(
                vb::err::E_FAIL,
                u"Un valor es más largo que el tamaño declarado de su columna y un cursor de solo avance no puede volver a leerlo entero."_s,
                u"01004"_s);
        return true;
    });
    if (!more) finish();
    return more;
}

vb::Variant Stream::value(int column) const {
    if (pieces_) return row_[static_cast<std::size_t>(column)];
    return reader_->value(static_cast<std::size_t>(column));
}

void Stream::abandon() {
    finish();
    owner_ = nullptr;
}

// The end, or the provider closing: the buffers are unbound and the statement freed.
void Stream::finish() {
    if (!st_.get()) return;
    reader_.reset();
    st_ = Handle();
    session_.streamEnded();
}

}  // namespace ado::odbc
