#!/usr/bin/python3
"""A scripted SQL Server for the tests.

It speaks enough TDS 7.4 (PRELOGIN, LOGIN7, SQL batches, RPC, transaction-manager requests,
attention) for the FreeTDS ODBC driver to run the whole program against it, and keeps its data
in an SQLite file: each session has its own SQLite connection, T-SQL transactions and savepoints
become SQLite ones, and the T-SQL the program sends is translated statement by statement.

What a test needs beyond that (a trigger that adds its own count or returns rows, sessions
under SET NOCOUNT ON, a deadlock, a dropped connection, a server that stops answering) is
given in a small script, one behaviour per line (see Script). Every request and every answer is
written to a trace, one line each way, so a failing test shows the exchange:

    #1 C> BATCH SELECT CODIGO FROM MA_CUENTAS
    #1 S> COLMETADATA [CODIGO varchar(20)]; ROW x3 ('1101'); DONE count=3

Anything the server does not understand is answered with an SQL error and traced with "!".
Usage: servidor_tds.py --db FILE [--script FILE] [--trace FILE]; it listens on a free port of
127.0.0.1 and writes "listening PORT" as the first line of the trace.
"""

import argparse
import datetime
import decimal
import os
import re
import signal
import socket
import sqlite3
import struct
import sys
import threading
import time

# ---------------------------------------------------------------------------------------------
# Wire: packets and the values inside them

PKT_BATCH, PKT_RPC, PKT_REPLY, PKT_ATTENTION, PKT_TM, PKT_LOGIN7, PKT_PRELOGIN = 1, 3, 4, 6, 14, 16, 18
EOM = 0x01

TOK_COLMETADATA, TOK_ROW, TOK_ERROR, TOK_INFO, TOK_LOGINACK = 0x81, 0xD1, 0xAA, 0xAB, 0xAD
TOK_ENVCHANGE, TOK_DONE, TOK_DONEPROC, TOK_DONEINPROC = 0xE3, 0xFD, 0xFE, 0xFF
TOK_RETURNSTATUS, TOK_RETURNVALUE, TOK_FEATUREEXTACK = 0x79, 0xAC, 0xAE

DONE_MORE, DONE_ERROR, DONE_INXACT, DONE_COUNT, DONE_ATTN = 0x01, 0x02, 0x04, 0x10, 0x20

ENV_DATABASE, ENV_LANGUAGE, ENV_PACKETSIZE, ENV_COLLATION = 1, 2, 4, 7
ENV_BEGINTRAN, ENV_COMMITTRAN, ENV_ROLLBACKTRAN = 8, 9, 10

# SQL_Latin1_General_CP1_CI_AS: LCID 0x0409, case and kana and width insensitive, sort 52
# (Windows-1252).
COLLATION = bytes([0x09, 0x04, 0xD0, 0x00, 0x34])
CODEPAGE = 'cp1252'
SERVER_NAME = 'RUBROTDS'


def ucs2(text):
    return text.encode('utf-16-le')


def b_varchar(text):
    return bytes([len(text)]) + ucs2(text)


def us_varchar(text):
    return struct.pack('<H', len(text)) + ucs2(text)


def b_varbyte(data):
    return bytes([len(data)]) + data


class Reader:
    """Little-endian reads over one message."""

    def __init__(self, data, pos=0):
        self.data, self.pos = data, pos

    def take(self, n):
        if self.pos + n > len(self.data):
            raise ProtocolError('message ends early')
        out = self.data[self.pos:self.pos + n]
        self.pos += n
        return out

    def u8(self):
        return self.take(1)[0]

    def u16(self):
        return struct.unpack('<H', self.take(2))[0]

    def u32(self):
        return struct.unpack('<I', self.take(4))[0]

    def i32(self):
        return struct.unpack('<i', self.take(4))[0]

    def u64(self):
        return struct.unpack('<Q', self.take(8))[0]

    def text(self, chars):
        return self.take(chars * 2).decode('utf-16-le')

    def b_varchar(self):
        return self.text(self.u8())

    def us_varchar(self):
        return self.text(self.u16())

    def left(self):
        return len(self.data) - self.pos


class ProtocolError(Exception):
    pass


# ---------------------------------------------------------------------------------------------
# SQL errors as the server raises them

class SqlError(Exception):
    """An error the server reports: number, class, state, message; how far it reaches."""

    def __init__(self, number, message, klass=16, state=1, aborts_batch=False, rolls_back=False):
        super().__init__(message)
        self.number, self.message, self.klass, self.state = number, message, klass, state
        self.aborts_batch, self.rolls_back = aborts_batch, rolls_back


# The errors the scripts may raise by number, as SQL Server words them.
KNOWN_ERRORS = {
    1205: (13, 51, 'Transaction (Process ID {spid}) was deadlocked on lock resources with another process '
                   'and has been chosen as the deadlock victim. Rerun the transaction.', True, True),
    1222: (16, 56, 'Lock request time out period exceeded.', False, False),
    2627: (14, 1, "Violation of PRIMARY KEY constraint 'PK_{table}'. Cannot insert duplicate key in object "
                  "'dbo.{table}'.", False, False),
    3609: (16, 1, 'The transaction ended in the trigger. The batch has been aborted.', True, True),
    8152: (16, 14, 'String or binary data would be truncated.', False, False),
}


def known_error(number, spid=0, table=''):
    klass, state, text, aborts, rolls = KNOWN_ERRORS.get(number, (16, 1, 'Error {number} (scripted).', False,
                                                                  False))
    return SqlError(number, text.format(spid=spid, table=table, number=number), klass, state, aborts, rolls)


# ---------------------------------------------------------------------------------------------
# Types: what a column is on the wire

class SqlType:
    """A column or parameter type: its SQL Server name and how its values are written."""

    def __init__(self, name, size=0, precision=0, scale=0):
        self.name, self.size, self.precision, self.scale = name.lower(), size, precision, scale

    @property
    def is_max(self):
        return self.name in ('varchar', 'nvarchar', 'varbinary') and self.size < 0

    def __str__(self):
        if self.name in ('varchar', 'nvarchar', 'char', 'nchar', 'varbinary', 'binary'):
            return '%s(%s)' % (self.name, 'max' if self.size < 0 else self.size)
        if self.name in ('decimal', 'numeric'):
            return '%s(%d,%d)' % (self.name, self.precision, self.scale)
        if self.name in ('datetime2', 'time'):
            return '%s(%d)' % (self.name, self.scale)
        return self.name


def decimal_length(precision):
    return 5 if precision <= 9 else 9 if precision <= 19 else 13 if precision <= 28 else 17


def time_length(scale):
    return 3 if scale <= 2 else 4 if scale <= 4 else 5


INT_SIZES = {'tinyint': 1, 'smallint': 2, 'int': 4, 'bigint': 8}
TYPE_ALIASES = {'integer': 'int', 'character': 'char', 'double': 'float', 'boolean': 'bit', 'text': 'varchar',
                'ntext': 'nvarchar', 'image': 'varbinary', 'clob': 'varchar', 'blob': 'varbinary',
                'sysname': 'nvarchar', 'timestamp': 'datetime', 'uniqueidentifier': 'nchar'}


def parse_type(decl):
    """A declared type as SQLite keeps it ("VARCHAR(20)", "NUMERIC(10,2)") → SqlType; None if blank."""
    decl = (decl or '').strip()
    if not decl:
        return None
    m = re.match(r'(?i)^\s*(?:national\s+)?([a-z_][a-z0-9_]*)(?:\s+varying)?\s*(?:\(\s*([^)]*)\))?', decl)
    if not m:
        return None
    name = m.group(1).lower()
    args = [a.strip().lower() for a in (m.group(2) or '').split(',') if a.strip()]
    name = TYPE_ALIASES.get(name, name)
    if m.group(1).lower() in ('text', 'ntext', 'image', 'clob', 'blob'):
        return SqlType(name, -1)
    if m.group(1).lower() == 'sysname':
        return SqlType('nvarchar', 128)
    if m.group(1).lower() == 'uniqueidentifier':
        return SqlType('nchar', 36)
    if name in INT_SIZES or name in ('bit', 'money', 'smallmoney', 'datetime', 'smalldatetime', 'date', 'real'):
        return SqlType(name)
    if name == 'float':
        return SqlType('real' if args and args[0].isdigit() and int(args[0]) <= 24 else 'float')
    if name in ('decimal', 'numeric', 'number'):
        p = int(args[0]) if args and args[0].isdigit() else 18
        s = int(args[1]) if len(args) > 1 and args[1].isdigit() else 0
        return SqlType('decimal' if name == 'number' else name, 0, min(p, 38), s)
    if name in ('datetime2', 'time', 'datetimeoffset'):
        return SqlType('datetime2' if name == 'datetimeoffset' else name, 0, 0,
                       int(args[0]) if args and args[0].isdigit() else 7)
    if name in ('varchar', 'nvarchar', 'char', 'nchar', 'varbinary', 'binary'):
        if not args:
            size = 1 if name in ('char', 'nchar', 'binary') else 8000 if name != 'nvarchar' else 4000
        elif args[0] == 'max' or (args[0].isdigit() and int(args[0]) > (4000 if name[0] == 'n' else 8000)):
            size = -1
        else:
            size = int(args[0]) if args[0].isdigit() else 1
        if size < 0 and name in ('char', 'nchar', 'binary'):
            name = {'char': 'varchar', 'nchar': 'nvarchar', 'binary': 'varbinary'}[name]
        return SqlType(name, size)
    if name in ('int2', 'int8', 'mediumint'):
        return SqlType({'int2': 'smallint', 'int8': 'bigint', 'mediumint': 'int'}[name])
    return None


def type_of_value(value):
    """The type of an expression's value when nothing declares one."""
    if isinstance(value, bool):
        return SqlType('bit')
    if isinstance(value, int):
        return SqlType('int' if -2 ** 31 <= value < 2 ** 31 else 'bigint')
    if isinstance(value, float):
        return SqlType('float')
    if isinstance(value, (bytes, bytearray)):
        return SqlType('varbinary', 8000 if len(value) <= 8000 else -1)
    if isinstance(value, str):
        return SqlType('nvarchar', 4000 if len(value) <= 4000 else -1)
    return SqlType('int')


def type_info(t):
    """TYPE_INFO of a column in COLMETADATA or RETURNVALUE."""
    n = t.name
    if n in INT_SIZES:
        return bytes([0x26, INT_SIZES[n]])
    if n == 'bit':
        return bytes([0x68, 1])
    if n in ('float', 'real'):
        return bytes([0x6D, 8 if n == 'float' else 4])
    if n in ('money', 'smallmoney'):
        return bytes([0x6E, 8 if n == 'money' else 4])
    if n in ('datetime', 'smalldatetime'):
        return bytes([0x6F, 8 if n == 'datetime' else 4])
    if n in ('decimal', 'numeric'):
        return bytes([0x6A if n == 'decimal' else 0x6C, decimal_length(t.precision), t.precision, t.scale])
    if n == 'date':
        return bytes([0x28])
    if n == 'time':
        return bytes([0x29, t.scale])
    if n == 'datetime2':
        return bytes([0x2A, t.scale])
    code = {'varchar': 0xA7, 'char': 0xAF, 'nvarchar': 0xE7, 'nchar': 0xEF, 'varbinary': 0xA5, 'binary': 0xAD}[n]
    length = 0xFFFF if t.size < 0 else t.size * (2 if n in ('nvarchar', 'nchar') else 1)
    out = bytes([code]) + struct.pack('<H', length)
    if n in ('varchar', 'char', 'nvarchar', 'nchar'):
        out += COLLATION
    return out


EPOCH_1900 = datetime.datetime(1900, 1, 1)
DATE_0001 = datetime.date(1, 1, 1)


def to_datetime(value):
    if isinstance(value, datetime.datetime):
        return value
    if isinstance(value, datetime.date):
        return datetime.datetime(value.year, value.month, value.day)
    if isinstance(value, (int, float)):  # days since 1900, as SQL Server converts numbers
        return EPOCH_1900 + datetime.timedelta(days=value)
    text = value.decode() if isinstance(value, bytes) else str(value)
    text = text.strip().replace('T', ' ')
    text = re.sub(r'(\.\d{6})\d+$', r'\1', text)  # datetime2(7): Python keeps microseconds
    for fmt in ('%Y-%m-%d %H:%M:%S.%f', '%Y-%m-%d %H:%M:%S', '%Y-%m-%d %H:%M', '%Y-%m-%d', '%Y%m%d',
                '%H:%M:%S.%f', '%H:%M:%S'):
        try:
            d = datetime.datetime.strptime(text, fmt)
            return d if d.year > 1900 or '%Y' in fmt else d.replace(year=1900)
        except ValueError:
            pass
    raise SqlError(241, 'Conversion failed when converting date and/or time from character string.')


def to_decimal(value):
    if isinstance(value, bytes):
        value = value.decode()
    try:
        return decimal.Decimal(str(value).strip()) if not isinstance(value, float) else decimal.Decimal(repr(value))
    except decimal.InvalidOperation:
        raise SqlError(8114, "Error converting data type varchar to numeric.")


def to_text(value):
    if isinstance(value, bytes):
        return value.decode('utf-8', 'replace')
    if isinstance(value, float):
        return repr(value) if value != int(value) else str(int(value)) if abs(value) < 1e15 else repr(value)
    return str(value)


def plp(data):
    """A (max) value: its total length, one chunk, the terminator."""
    return struct.pack('<Q', len(data)) + (struct.pack('<I', len(data)) + data if data else b'') + struct.pack('<I', 0)


def encode_value(t, value):
    """One value of a ROW (or RETURNVALUE) in the column's type."""
    n = t.name
    if value is None:
        if t.is_max:
            return struct.pack('<Q', 0xFFFFFFFFFFFFFFFF)
        if n in ('varchar', 'char', 'nvarchar', 'nchar', 'varbinary', 'binary'):
            return struct.pack('<H', 0xFFFF)
        return b'\x00'
    if n in INT_SIZES:
        size = INT_SIZES[n]
        v = int(to_decimal(value)) if not isinstance(value, int) else value
        return bytes([size]) + v.to_bytes(size, 'little', signed=(n != 'tinyint'))
    if n == 'bit':
        return b'\x01' + bytes([1 if (int(value) if not isinstance(value, str) else value.strip() not in ('0', ''))
                                else 0])
    if n == 'float':
        return b'\x08' + struct.pack('<d', float(value))
    if n == 'real':
        return b'\x04' + struct.pack('<f', float(value))
    if n in ('money', 'smallmoney'):
        v = int((to_decimal(value) * 10000).to_integral_value(decimal.ROUND_HALF_EVEN))
        if n == 'smallmoney':
            return b'\x04' + struct.pack('<i', v)
        return b'\x08' + struct.pack('<iI', v >> 32, v & 0xFFFFFFFF)
    if n in ('decimal', 'numeric'):
        d = to_decimal(value).scaleb(t.scale).to_integral_value(decimal.ROUND_HALF_EVEN)
        length = decimal_length(t.precision)
        return bytes([length, 1 if d >= 0 else 0]) + int(abs(d)).to_bytes(length - 1, 'little')
    if n in ('datetime', 'smalldatetime'):
        d = to_datetime(value)
        days = (d.date() - EPOCH_1900.date()).days
        midnight = datetime.datetime(d.year, d.month, d.day)
        if n == 'smalldatetime':
            return b'\x04' + struct.pack('<HH', days, int((d - midnight).total_seconds() // 60))
        ticks = round((d - midnight).total_seconds() * 300)
        if ticks >= 300 * 86400:
            days, ticks = days + 1, 0
        return b'\x08' + struct.pack('<iI', days, ticks)
    if n == 'date':
        return b'\x03' + (to_datetime(value).date() - DATE_0001).days.to_bytes(3, 'little')
    if n in ('datetime2', 'time'):
        d = to_datetime(value)
        micro = (d.hour * 3600 + d.minute * 60 + d.second) * 1000000 + d.microsecond
        units = micro * 10 ** t.scale // 1000000
        tl = time_length(t.scale)
        out = units.to_bytes(tl, 'little')
        if n == 'time':
            return bytes([tl]) + out
        return bytes([tl + 3]) + out + (d.date() - DATE_0001).days.to_bytes(3, 'little')
    if n in ('varbinary', 'binary'):
        data = bytes(value) if isinstance(value, (bytes, bytearray)) else to_text(value).encode('utf-8')
        if n == 'binary' and t.size > 0:
            data = data.ljust(t.size, b'\x00')
        return plp(data) if t.is_max else struct.pack('<H', len(data)) + data
    text = value.decode(CODEPAGE, 'replace') if isinstance(value, bytes) else to_text(value)
    if n in ('char', 'nchar') and t.size > 0:
        text = text.ljust(t.size)
    data = ucs2(text) if n in ('nvarchar', 'nchar') else text.encode(CODEPAGE, 'replace')
    return plp(data) if t.is_max else struct.pack('<H', len(data)) + data


# ---------------------------------------------------------------------------------------------
# Reading the parameters of an RPC

FIXED_TYPES = {0x1F: 0, 0x30: 1, 0x32: 1, 0x34: 2, 0x38: 4, 0x3A: 4, 0x3B: 4, 0x3C: 8, 0x3D: 8, 0x3E: 8,
               0x7A: 4, 0x7F: 8}
BYTELEN_TYPES = {0x24, 0x26, 0x37, 0x3F, 0x68, 0x6A, 0x6C, 0x6D, 0x6E, 0x6F, 0x2F, 0x27, 0x2D, 0x25}
USHORT_TYPES = {0xA5: 'varbinary', 0xA7: 'varchar', 0xAD: 'binary', 0xAF: 'char', 0xE7: 'nvarchar',
                0xEF: 'nchar'}
LONG_TYPES = {0x22: 'varbinary', 0x23: 'varchar', 0x63: 'nvarchar'}


def collation_codepage(coll):
    # Every Windows-1252 collation the tests use; UTF-8 collations (flag bit 26) as UTF-8.
    if len(coll) == 5 and coll[3] & 0x04:
        return 'utf-8'
    return CODEPAGE


def read_param_value(r):
    """TYPE_INFO and value of one parameter → (python value, SqlType, description)."""
    code = r.u8()
    if code in FIXED_TYPES:
        size = FIXED_TYPES[code]
        raw = r.take(size)
        return decode_fixed(code, raw)
    if code in BYTELEN_TYPES:
        maxlen = r.u8()
        prec = scale = 0
        if code in (0x6A, 0x6C, 0x37, 0x3F):
            prec, scale = r.u8(), r.u8()
        length = r.u8()
        raw = r.take(length)
        if length == 0 and code not in (0x27, 0x2F, 0x25, 0x2D):
            return None, bytelen_type(code, maxlen, prec, scale)
        return decode_bytelen(code, maxlen, prec, scale, raw)
    if code in (0x28, 0x29, 0x2A, 0x2B):
        scale = r.u8() if code != 0x28 else 0
        length = r.u8()
        raw = r.take(length)
        t = SqlType({0x28: 'date', 0x29: 'time', 0x2A: 'datetime2', 0x2B: 'datetime2'}[code], 0, 0, scale)
        if length == 0:
            return None, t
        return decode_time(code, scale, raw), t
    if code in USHORT_TYPES:
        name = USHORT_TYPES[code]
        maxlen = r.u16()
        coll = r.take(5) if name in ('varchar', 'char', 'nvarchar', 'nchar') else b''
        wide = name in ('nvarchar', 'nchar')
        t = SqlType(name, -1 if maxlen == 0xFFFF else maxlen // (2 if wide else 1))
        if maxlen == 0xFFFF:
            total = r.u64()
            if total == 0xFFFFFFFFFFFFFFFF:
                return None, t
            data = b''
            while True:
                chunk = r.u32()
                if chunk == 0:
                    break
                data += r.take(chunk)
        else:
            length = r.u16()
            if length == 0xFFFF:
                return None, t
            data = r.take(length)
        return decode_chars(name, data, coll), t
    if code in LONG_TYPES:
        name = LONG_TYPES[code]
        r.u32()  # the largest size
        coll = r.take(5) if name != 'varbinary' else b''
        length = r.u32()
        t = SqlType(name, -1)
        if length == 0xFFFFFFFF:
            return None, t
        return decode_chars(name, r.take(length), coll), t
    raise SqlError(8016, 'The incoming tabular data stream (TDS) remote procedure call (RPC) protocol stream is '
                         'incorrect. Parameter type 0x%02X is not supported by this server.' % code)


def decode_chars(name, data, coll):
    if name in ('varbinary', 'binary'):
        return bytes(data)
    if name in ('nvarchar', 'nchar'):
        return data.decode('utf-16-le', 'replace')
    return data.decode(collation_codepage(coll), 'replace')


def decode_fixed(code, raw):
    if code == 0x1F:
        return None, SqlType('int')
    if code in (0x30, 0x34, 0x38, 0x7F):
        name = {0x30: 'tinyint', 0x34: 'smallint', 0x38: 'int', 0x7F: 'bigint'}[code]
        return int.from_bytes(raw, 'little', signed=code != 0x30), SqlType(name)
    if code == 0x32:
        return raw[0] != 0, SqlType('bit')
    if code in (0x3B, 0x3E):
        return struct.unpack('<f' if code == 0x3B else '<d', raw)[0], SqlType('real' if code == 0x3B else 'float')
    return decode_bytelen({0x3A: 0x6F, 0x3D: 0x6F, 0x3C: 0x6E, 0x7A: 0x6E}[code], len(raw), 0, 0, raw)


def bytelen_type(code, maxlen, prec, scale):
    if code == 0x26:
        return SqlType({1: 'tinyint', 2: 'smallint', 4: 'int', 8: 'bigint'}.get(maxlen, 'int'))
    if code == 0x68:
        return SqlType('bit')
    if code == 0x6D:
        return SqlType('float' if maxlen == 8 else 'real')
    if code == 0x6E:
        return SqlType('money' if maxlen == 8 else 'smallmoney')
    if code == 0x6F:
        return SqlType('datetime' if maxlen == 8 else 'smalldatetime')
    if code in (0x6A, 0x6C, 0x37, 0x3F):
        return SqlType('decimal', 0, prec, scale)
    if code == 0x24:
        return SqlType('nchar', 36)
    return SqlType({0x2F: 'char', 0x27: 'varchar', 0x2D: 'binary', 0x25: 'varbinary'}[code], maxlen)


def decode_bytelen(code, maxlen, prec, scale, raw):
    t = bytelen_type(code, maxlen, prec, scale)
    if code == 0x26:
        return int.from_bytes(raw, 'little', signed=len(raw) != 1), t
    if code == 0x68:
        return raw[0] != 0, t
    if code == 0x6D:
        return struct.unpack('<d' if len(raw) == 8 else '<f', raw)[0], t
    if code == 0x6E:
        if len(raw) == 8:
            hi, lo = struct.unpack('<iI', raw)
            v = (hi << 32) | lo
        else:
            v = struct.unpack('<i', raw)[0]
        return decimal.Decimal(v).scaleb(-4), t
    if code == 0x6F:
        if len(raw) == 8:
            days, ticks = struct.unpack('<iI', raw)
            return EPOCH_1900 + datetime.timedelta(days=days, milliseconds=round(ticks * 10 / 3)), t
        days, minutes = struct.unpack('<HH', raw)
        return EPOCH_1900 + datetime.timedelta(days=days, minutes=minutes), t
    if code in (0x6A, 0x6C, 0x37, 0x3F):
        v = decimal.Decimal(int.from_bytes(raw[1:], 'little')).scaleb(-scale)
        return (v if raw[0] else -v), t
    if code == 0x24:
        return raw.hex(), t
    if code in (0x27, 0x2F):
        return raw.decode(CODEPAGE, 'replace'), t
    return bytes(raw), t


def decode_time(code, scale, raw):
    date = None
    if code == 0x28:
        return DATE_0001 + datetime.timedelta(days=int.from_bytes(raw[:3], 'little'))
    tl = time_length(scale)
    units = int.from_bytes(raw[:tl], 'little')
    micro = units * 1000000 // 10 ** scale
    if code == 0x29:
        return (datetime.datetime(1900, 1, 1) + datetime.timedelta(microseconds=micro)).time()
    date = DATE_0001 + datetime.timedelta(days=int.from_bytes(raw[tl:tl + 3], 'little'))
    return datetime.datetime(date.year, date.month, date.day) + datetime.timedelta(microseconds=micro)


def sqlite_value(value):
    """A parameter's value as SQLite stores it."""
    if isinstance(value, decimal.Decimal):
        return int(value) if value == value.to_integral_value() else float(value)
    if isinstance(value, datetime.datetime):
        return value.strftime('%Y-%m-%d %H:%M:%S.') + '%03d' % (value.microsecond // 1000)
    if isinstance(value, (datetime.date, datetime.time)):
        return value.isoformat()
    if isinstance(value, bool):
        return int(value)
    return value


def show(value, limit=40):
    """A value as the trace shows it."""
    if value is None:
        return 'NULL'
    if isinstance(value, (bytes, bytearray)):
        text = '0x' + bytes(value[:limit // 2]).hex().upper()
        return text + ('...(%d bytes)' % len(value) if len(value) > limit // 2 else '')
    if isinstance(value, str):
        shown = value[:limit].replace('\x00', '\\0').replace('\r', ' ').replace('\n', ' ')
        return "'" + shown + ("'...(%d chars)" % len(value) if len(value) > limit else "'")
    return str(value)


# ---------------------------------------------------------------------------------------------
# T-SQL: tokens and statements

TOKEN_RE = re.compile(r"""
    (?P<ws>\s+)
  | (?P<comment>--[^\n]*|/\*.*?\*/)
  | (?P<str>[Nn]?'(?:[^']|'')*')
  | (?P<qname>\[(?:[^\]]|\]\])*\]|"(?:[^"]|"")*")
  | (?P<hex>0[xX][0-9a-fA-F]*)
  | (?P<num>(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)
  | (?P<gvar>@@\w+)
  | (?P<var>@\w+)
  | (?P<word>(?:[^\W\d]|\#)[\w\#$]*)
  | (?P<op><>|!=|<=|>=|!<|!>|\|\||[-+*/%=<>(),.;~&|^!:?])
""", re.X | re.S)


class Tok:
    __slots__ = ('kind', 'text', 'value')

    def __init__(self, kind, text, value=None):
        self.kind, self.text, self.value = kind, text, value if value is not None else text

    def is_word(self, *words):
        return self.kind == 'word' and self.text.upper() in words

    def is_op(self, *ops):
        return self.kind == 'op' and self.text in ops

    @property
    def upper(self):
        return self.text.upper() if self.kind == 'word' else None

    def __repr__(self):
        return self.text


def tokenize(sql):
    out, pos = [], 0
    while pos < len(sql):
        m = TOKEN_RE.match(sql, pos)
        if not m:
            raise SqlError(102, "Incorrect syntax near '%s'." % sql[pos:pos + 10], 15, aborts_batch=True)
        pos = m.end()
        kind = m.lastgroup
        text = m.group()
        if kind in ('ws', 'comment'):
            continue
        if kind == 'str':
            body = text[2:-1] if text[0] in 'Nn' else text[1:-1]
            out.append(Tok('str', text, body.replace("''", "'")))
        elif kind == 'qname':
            out.append(Tok('qname', text, text[1:-1].replace(']]', ']') if text[0] == '['
                           else text[1:-1].replace('""', '"')))
        else:
            out.append(Tok(kind, text))
    return out


def is_name(t):
    return t.kind in ('word', 'qname')


def name_of(t):
    return t.value if t.kind == 'qname' else t.text


# Words that begin a statement wherever they stand outside parentheses.
STATEMENT_WORDS = {'DECLARE', 'IF', 'ELSE', 'BEGIN', 'END', 'COMMIT', 'ROLLBACK', 'SAVE', 'THROW', 'RAISERROR',
                   'PRINT', 'EXEC', 'EXECUTE', 'USE', 'RETURN', 'WHILE', 'GO', 'CREATE', 'DROP', 'ALTER',
                   'TRUNCATE', 'DELETE', 'INSERT', 'UPDATE', 'MERGE', 'SET', 'SELECT', 'WITH'}


class Stmt:
    """One statement of a batch: its kind and what it holds (tokens, names, inner statements)."""

    def __init__(self, kind, **kw):
        self.kind = kind
        self.__dict__.update(kw)


class Parser:
    """Splits a batch into statements; T-SQL needs no ';' between them."""

    def __init__(self, tokens):
        self.t, self.i = tokens, 0

    def peek(self, k=0):
        j = self.i + k
        return self.t[j] if j < len(self.t) else None

    def next(self):
        tok = self.peek()
        self.i += 1
        return tok

    def error(self):
        tok = self.peek()
        near = tok.text if tok else self.t[-1].text if self.t else ''
        raise SqlError(102, "Incorrect syntax near '%s'." % near, 15, aborts_batch=True)

    def expect_word(self, *words):
        tok = self.peek()
        if not tok or not tok.is_word(*words):
            self.error()
        return self.next()

    def skip_semicolons(self):
        while self.peek() and self.peek().is_op(';'):
            self.i += 1

    def batch(self):
        out = []
        self.skip_semicolons()
        while self.peek():
            out.append(self.statement())
            self.skip_semicolons()
        return out

    def block_until(self, *ends):
        out = []
        self.skip_semicolons()
        while self.peek() and not (self.peek().is_word('END') and
                                   (not ends or (self.peek(1) and self.peek(1).is_word(*ends)))):
            out.append(self.statement())
            self.skip_semicolons()
        if not self.peek():
            self.error()
        self.next()  # END
        if ends:
            self.next()
        return out

    def statement(self):
        tok = self.peek()
        if tok.kind != 'word':
            self.error()
        w = tok.upper
        if w == 'BEGIN':
            nxt = self.peek(1)
            if nxt and nxt.is_word('TRAN', 'TRANSACTION'):
                self.i += 2
                return Stmt('begin_tran', name=self.optional_name())
            if nxt and nxt.is_word('TRY'):
                self.i += 2
                body = self.block_until('TRY')
                self.skip_semicolons()
                self.expect_word('BEGIN')
                self.expect_word('CATCH')
                handler = self.block_until('CATCH')
                return Stmt('try', body=body, handler=handler)
            self.i += 1
            return Stmt('block', body=self.block_until())
        if w == 'IF':
            self.i += 1
            cond = self.expression_until_statement()
            then = self.statement()
            self.skip_semicolons_before_else()
            other = None
            if self.peek() and self.peek().is_word('ELSE'):
                self.i += 1
                other = self.statement()
            return Stmt('if', cond=cond, then=then, other=other)
        if w == 'WHILE':
            self.i += 1
            cond = self.expression_until_statement()
            return Stmt('while', cond=cond, body=self.statement())
        if w == 'DECLARE':
            self.i += 1
            return self.declare()
        if w in ('COMMIT', 'ROLLBACK'):
            self.i += 1
            if self.peek() and self.peek().is_word('TRAN', 'TRANSACTION', 'WORK'):
                self.i += 1
            return Stmt('commit' if w == 'COMMIT' else 'rollback', name=self.optional_name())
        if w == 'SAVE':
            self.i += 1
            self.expect_word('TRAN', 'TRANSACTION')
            return Stmt('save', name=self.optional_name())
        if w in SIMPLE_STATEMENTS:
            self.i += 1
            return SIMPLE_STATEMENTS[w](self)
        if w == 'SET':
            nxt = self.peek(1)
            if nxt and nxt.kind == 'var':
                self.i += 2
                op = self.next()
                if not op or not op.is_op('='):
                    self.error()
                return Stmt('set_var', name=nxt.text, expr=self.expression_until_statement())
            self.i += 1
            words = self.sql_tokens('SET')
            return Stmt('set_option', words=words)
        if w in ('SELECT', 'INSERT', 'UPDATE', 'DELETE', 'CREATE', 'DROP', 'ALTER', 'TRUNCATE', 'WITH', 'MERGE'):
            start = self.i
            self.i += 1
            self.sql_tokens(w)
            return Stmt('sql', verb=w, tokens=self.t[start:self.i])
        self.error()

    def skip_semicolons_before_else(self):
        j = self.i
        while j < len(self.t) and self.t[j].is_op(';'):
            j += 1
        if j < len(self.t) and self.t[j].is_word('ELSE'):
            self.i = j

    def optional_name(self):
        tok = self.peek()
        if tok and (tok.kind in ('qname', 'var') or (tok.kind == 'word' and tok.upper not in STATEMENT_WORDS)):
            self.i += 1
            return name_of(tok)
        return None

    def declare(self):
        items = []
        while True:
            var = self.next()
            if not var or var.kind != 'var':
                self.error()
            if self.peek() and self.peek().is_word('AS'):
                self.i += 1
            type_tokens = [self.next()]
            if self.peek() and self.peek().is_op('('):
                while self.peek() and not self.peek().is_op(')'):
                    type_tokens.append(self.next())
                type_tokens.append(self.next())
            expr = None
            if self.peek() and self.peek().is_op('='):
                self.i += 1
                expr = self.expression_until(lambda tok, depth: depth == 0 and tok.is_op(','))
            items.append((var.text, ' '.join(t.text for t in type_tokens), expr))
            if self.peek() and self.peek().is_op(','):
                self.i += 1
                continue
            return Stmt('declare', items=items)

    def arguments(self):
        args, cur, depth = [], [], 0
        while self.peek():
            tok = self.peek()
            if depth == 0 and (tok.is_op(';') or (tok.kind == 'word' and tok.upper in STATEMENT_WORDS)):
                break
            self.i += 1
            if tok.is_op('('):
                depth += 1
                if depth == 1 and not cur and not args:
                    continue
            elif tok.is_op(')'):
                depth -= 1
                if depth == 0:
                    continue
            if depth <= 1 and tok.is_op(','):
                args.append(cur)
                cur = []
            else:
                cur.append(tok)
        if cur:
            args.append(cur)
        return args

    def execute(self):
        ret = None
        if self.peek() and self.peek().kind == 'var' and self.peek(1) and self.peek(1).is_op('='):
            ret = self.next().text
            self.i += 1
        parts = [name_of(self.next())]
        while self.peek() and self.peek().is_op('.'):
            self.i += 1
            parts.append(name_of(self.next()))
        args = []
        cur = []
        while self.peek() and not self.peek().is_op(';') and not (
                self.peek().kind == 'word' and self.peek().upper in STATEMENT_WORDS and not cur):
            tok = self.next()
            if tok.is_op(','):
                args.append(cur)
                cur = []
            else:
                cur.append(tok)
        if cur:
            args.append(cur)
        named = []
        for a in args:
            if len(a) >= 2 and a[0].kind == 'var' and a[1].is_op('='):
                named.append((a[0].text, a[2:]))
            else:
                named.append((None, a))
        return Stmt('exec', proc=parts[-1], args=named, ret=ret)

    def expression_until(self, stop):
        out, depth, case = [], 0, 0
        while self.peek():
            tok = self.peek()
            if tok.is_op('('):
                depth += 1
            elif tok.is_op(')'):
                if depth == 0:
                    break
                depth -= 1
            elif tok.is_word('CASE'):
                case += 1
            elif tok.is_word('END') and case:
                case -= 1
            elif depth == 0 and case == 0 and (tok.is_op(';') or stop(tok, depth)):
                break
            out.append(self.next())
        return out

    def expression_until_statement(self):
        # An IF condition or a value ends where a statement begins (SELECT inside parentheses
        # belongs to it).
        def stop(tok, depth):
            return tok.kind == 'word' and tok.upper in STATEMENT_WORDS and tok.upper not in ('SELECT',)
        out, depth, case = [], 0, 0
        while self.peek():
            tok = self.peek()
            if tok.is_op('('):
                depth += 1
            elif tok.is_op(')'):
                depth -= 1
            elif tok.is_word('CASE'):
                case += 1
            elif tok.is_word('END') and case:
                case -= 1
            elif depth == 0 and case == 0 and (tok.is_op(';') or stop(tok, depth) or
                                               (tok.is_word('SELECT') and out)):
                break
            out.append(self.next())
        if not out:
            self.error()
        return out

    def sql_tokens(self, verb):
        """Consumes one SQL statement after its verb; returns the tokens after the verb."""
        start, depth, case = self.i, 0, 0
        seen_set = False
        select_allowed = verb in ('INSERT', 'WITH', 'CREATE')
        prev = self.t[self.i - 1] if self.i else None
        while self.peek():
            tok = self.peek()
            if tok.is_op('('):
                depth += 1
            elif tok.is_op(')'):
                depth -= 1
                if depth < 0:
                    self.error()
            elif depth == 0:
                if tok.is_op(';'):
                    break
                if tok.is_word('CASE'):
                    case += 1
                elif tok.is_word('END'):
                    if case == 0:
                        break
                    case -= 1
                elif tok.is_word('ELSE') and case == 0:
                    break
                elif tok.kind == 'word' and tok.upper in STATEMENT_WORDS and case == 0:
                    w = tok.upper
                    if w == 'SET' and verb in ('UPDATE', 'MERGE') and not seen_set:
                        seen_set = True
                    elif w == 'SELECT' and (select_allowed or (prev and (prev.is_word('UNION', 'ALL', 'EXCEPT',
                                                                                       'INTERSECT', 'AS')))):
                        select_allowed = False
                    elif w == 'WITH' and self.peek(1) and self.peek(1).is_op('('):
                        pass  # a table hint
                    elif w == 'WITH' and verb == 'ALTER':
                        pass  # ALTER TABLE t WITH CHECK CHECK CONSTRAINT k
                    elif w in ('UPDATE', 'DELETE', 'INSERT') and verb == 'MERGE':
                        pass
                    elif w == 'SET' and verb == 'SET':
                        pass
                    else:
                        break
                if tok.is_word('VALUES', 'EXEC', 'EXECUTE') and verb == 'INSERT':
                    select_allowed = False
            prev = tok
            self.i += 1
        return self.t[start:self.i]


# Statements whose word is followed by their arguments only.
SIMPLE_STATEMENTS = {
    'THROW': lambda p: Stmt('throw', args=p.arguments()),
    'RAISERROR': lambda p: Stmt('raiserror', args=p.arguments()),
    'PRINT': lambda p: Stmt('print', expr=p.expression_until_statement()),
    'RETURN': lambda p: Stmt('return'),
    'USE': lambda p: Stmt('use', name=name_of(p.next())),
    'EXEC': lambda p: p.execute(),
    'EXECUTE': lambda p: p.execute(),
}

# ---------------------------------------------------------------------------------------------
# T-SQL → SQLite, one statement at a time

TABLE_HINTS = {'NOLOCK', 'HOLDLOCK', 'TABLOCK', 'TABLOCKX', 'UPDLOCK', 'ROWLOCK', 'PAGLOCK', 'XLOCK', 'READPAST',
               'READCOMMITTED', 'REPEATABLEREAD', 'SERIALIZABLE', 'NOWAIT', 'READUNCOMMITTED', 'READCOMMITTEDLOCK'}
EXCLUSIVE_HINTS = {'TABLOCKX', 'UPDLOCK', 'XLOCK'}
RENAMED_FUNCTIONS = {'LEFT': 't_left', 'RIGHT': 't_right', 'SUBSTRING': 'substr', 'LEN': 't_len',
                     'DATALENGTH': 't_datalength', 'CHARINDEX': 't_charindex', 'GETDATE': 't_getdate',
                     'SYSDATETIME': 't_getdate', 'NEWID': 't_newid', 'UPPER': 't_upper', 'LOWER': 't_lower',
                     'ISNULL': 'ifnull', 'SCOPE_IDENTITY': 'last_insert_rowid', 'CEILING': 't_ceiling',
                     'FLOOR': 't_floor'}
MAX_TYPES = {'VARCHAR', 'NVARCHAR', 'VARBINARY'}
# What SQLite has and SQL Server does not: a program that uses them against SQL Server must fail
# here as it would there (the migration tells the engines apart by sqlite_version()).
SQLITE_ONLY_FUNCTIONS = {'SQLITE_VERSION', 'SQLITE_SOURCE_ID', 'SQLITE_COMPILEOPTION_USED', 'SQLITE_OFFSET',
                         'TYPEOF', 'PRINTF', 'INSTR', 'HEX', 'UNHEX', 'ZEROBLOB', 'RANDOMBLOB', 'TOTAL',
                         'GROUP_CONCAT', 'IFNULL', 'SUBSTR', 'LENGTH', 'OCTET_LENGTH', 'GLOB', 'LIKELY', 'UNLIKELY',
                         'LIKELIHOOD', 'CHANGES', 'TOTAL_CHANGES', 'LAST_INSERT_ROWID', 'QUOTE', 'DATE', 'TIME',
                         'DATETIME', 'JULIANDAY', 'STRFTIME', 'UNIXEPOCH', 'RANDOM', 'JSON', 'JSON_EXTRACT'}
SQLITE_ONLY_WORDS = {'LIMIT', 'PRAGMA', 'GLOB', 'ROWID', '_ROWID_', 'OID', 'AUTOINCREMENT', 'IFNULL'}
SQLITE_CAST = {'int': 'INT', 'bigint': 'BIGINT', 'smallint': 'SMALLINT', 'tinyint': 'TINYINT', 'bit': 'BIT',
               'float': 'FLOAT', 'real': 'REAL', 'money': 'MONEY', 'smallmoney': 'SMALLMONEY',
               'datetime': 'DATETIME', 'smalldatetime': 'SMALLDATETIME', 'date': 'DATE'}


def sqlite_cast_type(t):
    """A type as a CAST in SQLite writes it, so a view reports it back."""
    if t is None:
        return None
    if t.name in SQLITE_CAST:
        return SQLITE_CAST[t.name]
    if t.name in ('decimal', 'numeric'):
        return '%s(%d,%d)' % (t.name.upper(), t.precision, t.scale)
    if t.name in ('datetime2', 'time'):
        return '%s(%d)' % (t.name.upper(), t.scale)
    return '%s(%d)' % (t.name.upper(), 2147483647 if t.size < 0 else t.size)


def quote(name):
    return '"' + name.replace('"', '""') + '"'


def sql_literal(value):
    if value is None:
        return 'NULL'
    if isinstance(value, bool):
        return '1' if value else '0'
    if isinstance(value, (int, float)):
        return repr(value)
    if isinstance(value, (bytes, bytearray)):
        return "X'" + bytes(value).hex() + "'"
    return "'" + str(value).replace("'", "''") + "'"


class Translated:
    def __init__(self):
        self.sql = ''
        self.view = ''     # the same query with every variable a typed NULL: its column types
        self.locks = []    # tables an exclusive hint names
        self.table = None  # the table a DML statement writes
        self.into = None   # the table a SELECT ... INTO makes


def matching(tokens, i):
    """Index of the ')' that closes the '(' at i."""
    depth = 0
    for j in range(i, len(tokens)):
        if tokens[j].is_op('('):
            depth += 1
        elif tokens[j].is_op(')'):
            depth -= 1
            if depth == 0:
                return j
    raise SqlError(102, "Incorrect syntax near '('.", 15, aborts_batch=True)


def split_commas(tokens):
    parts, cur, depth = [], [], 0
    for t in tokens:
        if t.is_op('('):
            depth += 1
        elif t.is_op(')'):
            depth -= 1
        if depth == 0 and t.is_op(','):
            parts.append(cur)
            cur = []
        else:
            cur.append(t)
    parts.append(cur)
    return parts


class Translator:
    """Renders one statement's tokens as SQLite SQL. `session` answers for the names of the
    session: its variables, its database, its error in a CATCH block."""

    def __init__(self, session, variables, catch=None):
        self.session, self.vars, self.catch = session, variables, catch

    def statement(self, tokens):
        out = Translated()
        tokens = list(tokens)
        verb = tokens[0].upper
        if verb == 'SELECT':
            tokens = self.alias_select_list(tokens)
            tokens, out.into = self.select_into(tokens)
        if verb == 'TRUNCATE':
            tokens = [Tok('word', 'DELETE'), Tok('word', 'FROM')] + tokens[2:]
            verb = 'DELETE'
        if verb == 'CREATE' and len(tokens) > 2 and tokens[1].is_word('TABLE') and tokens[2].text.startswith('#'):
            tokens = tokens[:1] + [Tok('word', 'TEMP')] + tokens[1:]
        if verb == 'UPDATE':
            tokens = self.update_from(tokens)
        if verb in ('UPDATE', 'INSERT', 'DELETE'):
            out.table = self.target(tokens)
        out.sql = self.render(tokens, out, typed=False)
        if verb in ('SELECT', 'WITH'):
            out.view = self.render(tokens, Translated(), typed=True)
        return out

    def expression(self, tokens, typed=False):
        return self.render(tokens, Translated(), typed)

    def select_into(self, tokens):
        """SELECT ... INTO name FROM ...: the query without its INTO, and the name."""
        depth = 0
        for j, t in enumerate(tokens):
            if t.is_op('('):
                depth += 1
            elif t.is_op(')'):
                depth -= 1
            elif depth == 0 and t.is_word('FROM'):
                break
            elif depth == 0 and t.is_word('INTO') and j + 1 < len(tokens) and is_name(tokens[j + 1]):
                end = j + 2
                while end + 1 < len(tokens) and tokens[end].is_op('.') and is_name(tokens[end + 1]):
                    end += 2
                return tokens[:j] + tokens[end:], name_of(tokens[end - 1])
        return tokens, None

    def target(self, tokens):
        i = 1
        while i < len(tokens) and tokens[i].is_word('INTO', 'FROM', 'TOP'):
            if tokens[i].is_word('TOP'):
                raise SqlError(102, "Incorrect syntax near 'TOP' (not supported by the scripted server).", 15,
                               aborts_batch=True)
            i += 1
        parts = []
        while i < len(tokens) and is_name(tokens[i]):
            parts.append(name_of(tokens[i]))
            if i + 1 < len(tokens) and tokens[i + 1].is_op('.'):
                i += 2
            else:
                break
        return parts[-1] if parts else None

    def update_from(self, tokens):
        """UPDATE a SET ... FROM T a JOIN X x ON c [WHERE w] → UPDATE T AS a SET ... FROM X AS x WHERE c AND w."""
        depth, frm = 0, None
        for j, t in enumerate(tokens):
            if t.is_op('('):
                depth += 1
            elif t.is_op(')'):
                depth -= 1
            elif depth == 0 and t.is_word('FROM'):
                frm = j
                break
        if frm is None:
            return tokens
        target = name_of(tokens[1])
        where = None
        depth = 0
        for j in range(frm, len(tokens)):
            if tokens[j].is_op('('):
                depth += 1
            elif tokens[j].is_op(')'):
                depth -= 1
            elif depth == 0 and tokens[j].is_word('WHERE'):
                where = j
                break
        source = tokens[frm + 1:where if where is not None else len(tokens)]
        rest = tokens[where + 1:] if where is not None else []
        # The FROM list: the target (by name or alias) and the joined tables with their conditions.
        items, conditions = [], []
        cur, depth = [], 0
        k = 0
        while k < len(source):
            t = source[k]
            if t.is_op('('):
                depth += 1
            elif t.is_op(')'):
                depth -= 1
            if depth == 0 and (t.is_op(',') or t.is_word('JOIN', 'INNER', 'ON')):
                if t.is_word('INNER'):
                    k += 1
                    continue
                if t.is_word('ON'):
                    items.append(cur)
                    cur = []
                    end = k + 1
                    d = 0
                    while end < len(source) and not (d == 0 and (source[end].is_word('JOIN', 'INNER') or
                                                                  source[end].is_op(','))):
                        if source[end].is_op('('):
                            d += 1
                        elif source[end].is_op(')'):
                            d -= 1
                        end += 1
                    conditions.append(source[k + 1:end])
                    k = end
                    continue
                if cur:
                    items.append(cur)
                cur = []
            else:
                cur.append(t)
            k += 1
        if cur:
            items.append(cur)
        own, others = None, []
        for item in items:
            names = [name_of(t) for t in item if is_name(t) and not t.is_word('AS')]
            if own is None and names and target.upper() in (n.upper() for n in names):
                own = item
            else:
                others.append(item)
        if own is None:
            raise SqlError(4104, 'The multi-part identifier "%s" could not be bound.' % target, aborts_batch=True)
        # The target's name (dbo.T or T), then its alias if any.
        j, own_name = 0, []
        while j < len(own) and is_name(own[j]) and not own[j].is_word('AS'):
            own_name.append(own[j])
            j += 1
            if j < len(own) and own[j].is_op('.'):
                own_name.append(own[j])
                j += 1
            else:
                break
        alias = [t for t in own[j:] if is_name(t) and not t.is_word('AS')]
        new = [tokens[0]] + own_name
        if alias:
            new += [Tok('word', 'AS'), alias[-1]]
        new += tokens[2:frm]
        if others:
            new.append(Tok('word', 'FROM'))
            for n, item in enumerate(others):
                if n:
                    new.append(Tok('op', ','))
                new += item
        conds = conditions + ([rest] if rest else [])
        if conds:
            new.append(Tok('word', 'WHERE'))
            for n, c in enumerate(conds):
                if n:
                    new.append(Tok('word', 'AND'))
                new += [Tok('op', '(')] + c + [Tok('op', ')')]
        return new

    def alias_select_list(self, tokens):
        """Names every column as SQL Server names it: an expression without alias has no name."""
        i = 1
        while i < len(tokens) and tokens[i].is_word('DISTINCT', 'ALL'):
            i += 1
        if i < len(tokens) and tokens[i].is_word('TOP'):
            i += 2 if not tokens[i + 1].is_op('(') else matching(tokens, i + 1) - i + 1
        start, depth, end = i, 0, len(tokens)
        for j in range(i, len(tokens)):
            t = tokens[j]
            if t.is_op('('):
                depth += 1
            elif t.is_op(')'):
                depth -= 1
            elif depth == 0 and t.is_word('FROM', 'INTO', 'UNION', 'EXCEPT', 'INTERSECT', 'ORDER', 'WHERE',
                                          'GROUP', 'HAVING'):
                end = j
                break
        items = split_commas(tokens[start:end])
        out = []
        for n, item in enumerate(items):
            if n:
                out.append(Tok('op', ','))
            if len(item) >= 3 and is_name(item[0]) and item[1].is_op('=') and not item[0].text.startswith('@'):
                item = item[2:] + [Tok('word', 'AS'), item[0]]
            plain = (len(item) == 1 and (is_name(item[0]) or item[0].is_op('*'))) or \
                    (len(item) >= 3 and item[-2].is_op('.') and (is_name(item[-1]) or item[-1].is_op('*')))
            aliased = len(item) >= 2 and is_name(item[-1]) and not item[-2].is_op('.') and \
                item[-1].upper not in ('END', 'NULL') and (item[-2].is_word('AS') or not item[-2].is_op())
            if not plain and not aliased and item:
                item = item + [Tok('word', 'AS'), Tok('qname', '"__e%d"' % n, '__e%d' % n)]
            out += item
        return tokens[:start] + out + tokens[end:]

    def render(self, tokens, out, typed):
        parts = []
        limits = []  # per open SELECT: [depth, limit text]
        depth = 0
        i = 0
        n = len(tokens)
        while i < n:
            t = tokens[i]
            nxt = tokens[i + 1] if i + 1 < n else None
            if t.is_op('('):
                depth += 1
            elif t.is_op(')'):
                if limits and limits[-1][0] == depth:
                    parts.append('LIMIT ' + limits.pop()[1])
                depth -= 1
            if t.kind == 'word':
                u = t.upper
                if u in SQLITE_ONLY_FUNCTIONS and nxt and nxt.is_op('('):
                    raise SqlError(195, "'%s' is not a recognized built-in function name." % t.text, 15,
                                   aborts_batch=True)
                if u in SQLITE_ONLY_WORDS and u not in SQLITE_ONLY_FUNCTIONS:
                    if u in ('ROWID', '_ROWID_', 'OID'):
                        raise SqlError(207, "Invalid column name '%s'." % t.text, 16, aborts_batch=True)
                    raise SqlError(102, "Incorrect syntax near '%s'." % t.text, 15, aborts_batch=True)
                if u == 'SELECT':
                    parts.append('SELECT')
                    i += 1
                    if i < n and tokens[i].is_word('DISTINCT', 'ALL'):
                        parts.append(tokens[i].text)
                        i += 1
                    if i < n and tokens[i].is_word('TOP'):
                        if tokens[i + 1].is_op('('):
                            close = matching(tokens, i + 1)
                            limit = self.render(tokens[i + 2:close], out, typed)
                            i = close + 1
                        else:
                            limit = tokens[i + 1].text
                            i += 2
                        if i < n and tokens[i].is_word('PERCENT'):
                            raise SqlError(102, "Incorrect syntax near 'PERCENT' (not supported by the scripted "
                                                "server).", 15, aborts_batch=True)
                        limits.append([depth, limit])
                    continue
                if u in ('WITH', 'UNION', 'EXCEPT', 'INTERSECT') and u == 'WITH' and nxt and nxt.is_op('('):
                    close = matching(tokens, i + 1)
                    hints = [x.upper for x in tokens[i + 2:close] if x.kind == 'word']
                    if hints and all(h in TABLE_HINTS for h in hints):
                        if EXCLUSIVE_HINTS.intersection(hints):
                            back = [x for x in tokens[:i] if is_name(x)]
                            if back:
                                out.locks.append(name_of(back[-1]))
                        i = close + 1
                        continue
                if u == 'DBO' and nxt and nxt.is_op('.'):
                    i += 2
                    continue
                if nxt and nxt.is_op('.') and (u == self.session.database.upper() or u == 'TEMPDB'):
                    i += 2
                    while i < n and tokens[i].is_op('.'):
                        i += 1
                    continue
                if u == 'INFORMATION_SCHEMA' and nxt and nxt.is_op('.') and i + 2 < n:
                    parts.append(quote('is_' + name_of(tokens[i + 2]).upper()))
                    i += 3
                    continue
                if u == 'SYS' and nxt and nxt.is_op('.') and i + 2 < n:
                    parts.append(quote('sys_' + name_of(tokens[i + 2]).lower()))
                    i += 3
                    continue
                if u == 'WITH' and nxt and nxt.is_op('(') and i + 2 < n and tokens[i + 2].is_word('IGNORE_DUP_KEY'):
                    close = matching(tokens, i + 1)
                    if any(x.is_word('ON') for x in tokens[i + 3:close]):
                        parts.append('ON CONFLICT IGNORE')
                    i = close + 1
                    continue
                if t.text.startswith('#'):
                    parts.append(quote(t.text))
                    i += 1
                    continue
                if u == 'COLLATE' and nxt:
                    parts.append('COLLATE ' + ('NOCASE' if '_CI' in nxt.text.upper() else 'BINARY'))
                    i += 2
                    continue
                if u in ('CLUSTERED', 'NONCLUSTERED'):
                    i += 1
                    continue
                if u == 'IDENTITY' and nxt and nxt.is_op('('):
                    i = matching(tokens, i + 1) + 1
                    continue
                if nxt and nxt.is_op('('):
                    if u == 'CONVERT':
                        close = matching(tokens, i + 1)
                        args = split_commas(tokens[i + 2:close])
                        parts.append('CAST(%s AS %s)' % (self.render(args[1], out, typed),
                                                         self.render(args[0], out, typed)))
                        i = close + 1
                        continue
                    if u == 'XACT_STATE':
                        parts.append(str(self.session.xact_state()))
                        i = matching(tokens, i + 1) + 1
                        continue
                    if u == 'DB_NAME':
                        parts.append(sql_literal(self.session.database))
                        i = matching(tokens, i + 1) + 1
                        continue
                    if u in CATALOG_FUNCTIONS:
                        close = matching(tokens, i + 1)
                        args = [self.render(a, out, typed) for a in split_commas(tokens[i + 2:close])]
                        parts.append(CATALOG_FUNCTIONS[u].format(*args))
                        i = close + 1
                        continue
                    if u == 'OBJECT_ID':
                        close = matching(tokens, i + 1)
                        arg = tokens[i + 2:close]
                        name = arg[0].value if arg and arg[0].kind == 'str' else ''
                        parts.append(sql_literal(self.session.object_id(name)))
                        i = close + 1
                        continue
                    if u.startswith('ERROR_') and u in ('ERROR_NUMBER', 'ERROR_MESSAGE', 'ERROR_STATE',
                                                         'ERROR_SEVERITY', 'ERROR_LINE', 'ERROR_PROCEDURE'):
                        e = self.catch
                        value = None if e is None else {'ERROR_NUMBER': e.number, 'ERROR_MESSAGE': e.message,
                                                        'ERROR_STATE': e.state, 'ERROR_SEVERITY': e.klass,
                                                        'ERROR_LINE': 1, 'ERROR_PROCEDURE': None}[u]
                        parts.append(sql_literal(value))
                        i = matching(tokens, i + 1) + 1
                        continue
                    if u in RENAMED_FUNCTIONS:
                        parts.append(RENAMED_FUNCTIONS[u])
                        i += 1
                        continue
                if u in MAX_TYPES and nxt and nxt.is_op('(') and i + 2 < n and tokens[i + 2].is_word('MAX'):
                    parts.append(t.text + '(2147483647)')
                    i += 4
                    continue
                if u == 'CURRENT_TIMESTAMP':
                    parts.append('t_getdate()')
                    i += 1
                    continue
                parts.append(t.text)
            elif t.kind == 'qname' and t.value.upper() == 'DBO' and nxt and nxt.is_op('.'):
                i += 2
                continue
            elif t.kind == 'qname':
                parts.append(quote(t.value))
            elif t.kind == 'str':
                parts.append("'" + t.value.replace("'", "''") + "'")
            elif t.kind == 'hex':
                parts.append("X'" + t.text[2:] + "'")
            elif t.kind == 'gvar':
                parts.append(self.global_variable(t.text.upper()))
            elif t.kind == 'var':
                var = self.vars.get(t.text.lower())
                if var is None:
                    raise SqlError(137, 'Must declare the scalar variable "%s".' % t.text, 15, aborts_batch=True)
                if typed:
                    cast = sqlite_cast_type(var[0])
                    parts.append('CAST(NULL AS %s)' % cast if cast else 'NULL')
                else:
                    parts.append('@v_' + t.text[1:].lower())
            elif t.is_op('+') and ((parts and parts[-1].startswith("'")) or (nxt and nxt.kind == 'str')):
                parts.append('||')
            elif t.is_op('||'):
                raise SqlError(102, "Incorrect syntax near '|'.", 15, aborts_batch=True)
            elif t.is_op('?'):
                raise SqlError(102, "Incorrect syntax near '?'.", 15, aborts_batch=True)
            else:
                parts.append(t.text)
            i += 1
        while limits:
            parts.append('LIMIT ' + limits.pop()[1])
        return ' '.join(parts)

    def global_variable(self, name):
        s = self.session
        values = {'@@ROWCOUNT': s.rowcount, '@@TRANCOUNT': s.trancount, '@@ERROR': s.error, '@@SPID': s.spid,
                  '@@VERSION': 'Microsoft SQL Server 2019 (scripted for the tests)', '@@SERVERNAME': SERVER_NAME,
                  '@@OPTIONS': (512 if s.nocount else 0) | (2 if s.implicit else 0)}
        if name == '@@IDENTITY':
            return 'last_insert_rowid()'
        if name not in values:
            raise SqlError(137, 'Must declare the scalar variable "%s".' % name, 15, aborts_batch=True)
        v = values[name]
        return 'CAST(%d AS INT)' % v if isinstance(v, int) else sql_literal(v)


# ---------------------------------------------------------------------------------------------
# The script: what a test makes this server do beyond plain SQL Server

class Rule:
    """An action on a statement whose text holds `text` (blanks collapsed, any letter case)."""

    def __init__(self, action, number, text, skip):
        self.action, self.number, self.text, self.skip = action, number, text, skip
        self.seen = 0
        self.lock = threading.Lock()

    def fires(self, statement):
        if self.text not in statement:
            return False
        with self.lock:
            self.seen += 1
            return self.seen == self.skip + 1


class Script:
    """One behaviour a line:

        login USER PASSWORD            the only login accepted (the password is the rest of the line)
        database NAME                  the database sessions are in
        nocount                        every session starts under SET NOCOUNT ON
        user options 2                 the server option: every session starts under SET
                                       IMPLICIT_TRANSACTIONS ON (a SELECT from a table opens a transaction)
        transaction at login           the login answer already reports an open transaction (a logon
                                       trigger's BEGIN TRANSACTION)
        collation ci                   the server's case-insensitive collation as SQL Server's _CI_AS
                                       ones compare: the file's NOCASE columns ignore the case of every
                                       letter (Á = á), and blanks at the end, which SQL Server's =
                                       never counts (its indexes must then hold such texts only)

    Besides, as SQL Server does, a value written to a CHAR(n) or NCHAR(n) column is kept padded with
    blanks to n characters.
        trigger TABLE nocount          the table's triggers do SET NOCOUNT ON (no count of their own)
        trigger TABLE select SQL       the table's trigger also returns the rows of SQL
        trigger TABLE rollback         the table's trigger rolls the transaction back (error 3609)
        error N when TEXT [after K]    the statement holding TEXT fails with error N (after K that pass)
        drop when TEXT [after K]       the connection is closed in the middle of that statement's answer
        silent when TEXT [after K]     the server stops answering that session (attention included)
        exit when TEXT [after K]       the whole server ends at once, as if killed
    """

    def __init__(self, text):
        self.user, self.password, self.database = 'rubro', 'clave', 'Contabilidad'
        self.nocount = False
        self.implicit = False
        self.tran_at_login = False
        self.collation_ci = False
        self.triggers = {}  # TABLE → {'nocount': bool, 'select': sql, 'rollback': bool}
        self.rules = []
        for raw in text.splitlines():
            line = raw.strip()
            if not line or line.startswith('#'):
                continue
            words = line.split()
            key = words[0].lower()
            if key == 'login':
                self.user = words[1]
                self.password = raw.strip()[len('login'):].strip()[len(words[1]):].lstrip(' ')
            elif key == 'database':
                self.database = words[1]
            elif key == 'nocount':
                self.nocount = True
            elif key == 'user' and len(words) == 3 and words[1].lower() == 'options':
                self.implicit = bool(int(words[2]) & 2)
            elif key == 'transaction' and line.lower().split() == ['transaction', 'at', 'login']:
                self.tran_at_login = True
            elif key == 'collation' and line.lower().split() == ['collation', 'ci']:
                self.collation_ci = True
            elif key == 'trigger':
                t = self.triggers.setdefault(words[1].upper(), {'nocount': False, 'select': None, 'rollback': False})
                what = words[2].lower()
                if what == 'select':
                    t['select'] = line.split(None, 3)[3]
                else:
                    t[what] = True
            elif key in ('error', 'drop', 'silent', 'exit'):
                m = re.match(r'(?i)^(error\s+(\d+)|drop|silent|exit)\s+when\s+(.*?)(?:\s+after\s+(\d+))?$', line)
                if not m:
                    raise ValueError('script line not understood: ' + line)
                action = m.group(1).split()[0].lower()
                self.rules.append(Rule(action, int(m.group(2) or 0), statement_text(tokenize(m.group(3))),
                                       int(m.group(4) or 0)))
            else:
                raise ValueError('script line not understood: ' + line)


def statement_text(tokens):
    """A statement as the script's rules match it: its tokens, one blank apart, in upper case."""
    return ' '.join(t.text for t in tokens).upper()


# ---------------------------------------------------------------------------------------------
# Answers

CURCMD = {'SELECT': 0xC1, 'INSERT': 0xC3, 'DELETE': 0xC4, 'UPDATE': 0xC5, 'SET': 0xB9, 'BEGIN_TRAN': 0xD4,
          'COMMIT': 0xD5, 'ROLLBACK': 0xD6, 'SAVE': 0xD7, 'EXEC': 0xE0, 'USE': 0xF6}


class Response:
    """The tokens of one answer, with a short description of each for the trace."""

    def __init__(self):
        self.buf = bytearray()
        self.notes = []
        self.last_done = None  # offset of the last DONE's status

    def add(self, data, note=None):
        self.buf += data
        if note:
            self.notes.append(note)

    def done(self, token, status, curcmd=0, count=None):
        if count is not None:
            status |= DONE_COUNT
        self.last_done = len(self.buf) + 1
        self.buf += struct.pack('<BHHQ', token, status | DONE_MORE, curcmd, count or 0)
        name = {TOK_DONE: 'DONE', TOK_DONEPROC: 'DONEPROC', TOK_DONEINPROC: 'DONEINPROC'}[token]
        extra = []
        if count is not None:
            extra.append('count=%d' % count)
        if status & DONE_ERROR:
            extra.append('error')
        if status & DONE_ATTN:
            extra.append('attention')
        self.notes.append(name + (' ' + ' '.join(extra) if extra else ''))

    def finish(self):
        """Clears DONE_MORE of the last DONE, adding one when the answer has none at the end."""
        if self.last_done is None or self.last_done + 12 != len(self.buf):
            self.done(TOK_DONE, 0)
        status = struct.unpack_from('<H', self.buf, self.last_done)[0]
        struct.pack_into('<H', self.buf, self.last_done, status & ~DONE_MORE)

    def message(self, token, number, state, klass, text, proc=''):
        body = struct.pack('<iBB', number, state, klass) + us_varchar(text) + b_varchar(SERVER_NAME) + \
            b_varchar(proc) + struct.pack('<i', 1)
        self.add(bytes([token]) + struct.pack('<H', len(body)) + body,
                 '%s %d class=%d state=%d "%s"' % ('ERROR' if token == TOK_ERROR else 'INFO', number, klass, state,
                                                   text[:120]))

    def envchange(self, kind, new, old, note):
        body = bytes([kind]) + new + old
        self.add(bytes([TOK_ENVCHANGE]) + struct.pack('<H', len(body)) + body, 'ENVCHANGE ' + note)

    def columns(self, cols):
        data = bytearray([TOK_COLMETADATA]) + struct.pack('<H', len(cols))
        for name, t in cols:
            data += struct.pack('<IH', 0, 0x0001 | 0x0008) + type_info(t) + b_varchar(name)
        self.add(bytes(data), 'COLMETADATA [%s]' % ', '.join('%s %s' % (n or '(sin nombre)', t) for n, t in cols))

    def rows(self, cols, rows):
        data = bytearray()
        for row in rows:
            data.append(TOK_ROW)
            for (name, t), v in zip(cols, row):
                data += encode_value(t, v)
        self.add(bytes(data), 'ROW x%d%s' % (len(rows), ' (' + ', '.join(show(v) for v in rows[0]) + ')'
                                              if rows else ''))


class BatchAbort(Exception):
    pass


class Dropped(Exception):
    """The script closed the connection in the middle of an answer."""


class Context:
    """What one batch or procedure call runs with."""

    def __init__(self, variables, in_proc):
        self.vars = variables  # '@name' → [SqlType, value]
        self.in_proc = in_proc
        self.try_depth = 0
        self.catch = None
        self.failed = False


# ---------------------------------------------------------------------------------------------
# Catalogue: INFORMATION_SCHEMA and the ODBC catalogue procedures, from SQLite's own

ODBC_TYPE = {'int': (4, 10, 4, 0), 'bigint': (-5, 19, 8, 0), 'smallint': (5, 5, 2, 0), 'tinyint': (-6, 3, 1, 0),
             'bit': (-7, 1, 1, None), 'float': (6, 15, 8, None), 'real': (7, 7, 4, None),
             'money': (3, 19, 21, 4), 'smallmoney': (3, 10, 12, 4), 'datetime': (93, 23, 16, 3),
             'smalldatetime': (93, 16, 16, 0), 'date': (91, 10, 6, None), 'datetime2': (93, 27, 16, 7),
             'time': (92, 16, 10, 7)}
CHAR_ODBC_TYPE = {'varchar': 12, 'char': 1, 'nvarchar': -9, 'nchar': -8, 'varbinary': -3, 'binary': -2}


def odbc_column_type(t):
    """(DATA_TYPE, PRECISION, LENGTH, SCALE) of a column as sp_columns reports it."""
    if t.name in ODBC_TYPE:
        return ODBC_TYPE[t.name]
    if t.name in ('decimal', 'numeric'):
        return (3 if t.name == 'decimal' else 2, t.precision, t.precision + 2, t.scale)
    size = 0 if t.size < 0 else t.size
    return (CHAR_ODBC_TYPE[t.name], size, size * (2 if t.name[0] == 'n' else 1), None)


SYSNAME = SqlType('nvarchar', 128)
SMALLINT, INT = SqlType('smallint'), SqlType('int')


def like_pattern(value):
    return value if value not in (None, '') else '%'


# ---------------------------------------------------------------------------------------------
# A session: one client connection

class Session:
    def __init__(self, server, sock, spid):
        self.server, self.sock, self.spid = server, sock, spid
        self.script = server.script
        self.database = self.script.database
        self.db = None
        self.trancount = 0
        self.descriptor = 0
        self.nocount = self.script.nocount
        self.xact_abort = False
        self.implicit = self.script.implicit
        self.doomed = False
        self.tran_name = None
        self.rowcount = 0
        self.error = 0
        self.prepared = {}
        self.packet_size = 4096
        self.silent = False
        self.type_cache = {}
        self.fk_pending = {}  # KEY NAME → (is_disabled, is_not_trusted), changed in this transaction

    # ---- plumbing ----

    def trace(self, direction, text):
        self.server.trace('#%d %s %s' % (self.spid, direction, text))

    def read_message(self):
        """(type, payload) of the next client message; None when the client has gone."""
        payload = bytearray()
        while True:
            header = self.recv(8)
            if header is None:
                return None
            ptype, status, length = header[0], header[1], struct.unpack('>H', header[2:4])[0]
            body = self.recv(length - 8)
            if body is None:
                return None
            payload += body
            if status & EOM:
                return ptype, bytes(payload), status

    def recv(self, n):
        data = bytearray()
        while len(data) < n:
            try:
                chunk = self.sock.recv(n - len(data))
            except OSError:
                return None
            if not chunk:
                return None
            data += chunk
        return bytes(data)

    def send(self, ptype, data, final=True):
        size = self.packet_size - 8
        chunks = [data[i:i + size] for i in range(0, len(data), size)] or [b'']
        out = bytearray()
        for n, chunk in enumerate(chunks):
            last = n == len(chunks) - 1
            out += struct.pack('>BBHHBB', ptype, EOM if last and final else 0, len(chunk) + 8, self.spid,
                               (n + 1) % 256, 0) + chunk
        self.sock.sendall(bytes(out))

    def answer(self, resp):
        resp.finish()
        self.trace('S>', '; '.join(resp.notes))
        self.send(PKT_REPLY, bytes(resp.buf))

    def run(self):
        try:
            while True:
                msg = self.read_message()
                if msg is None:
                    break
                ptype, payload, status = msg
                if self.silent:
                    self.trace('C>', '%s (sin respuesta: el servidor calla)' % PACKET_NAMES.get(ptype, ptype))
                    continue
                handler = {PKT_PRELOGIN: self.prelogin, PKT_LOGIN7: self.login, PKT_BATCH: self.batch,
                           PKT_RPC: self.rpc, PKT_TM: self.transaction_request, PKT_ATTENTION: self.attention}.get(ptype)
                if handler is None:
                    self.trace('!', 'packet type %d not understood' % ptype)
                    resp = Response()
                    resp.message(TOK_ERROR, 4002, 1, 16, 'The incoming tabular data stream (TDS) protocol stream '
                                                         'is incorrect.')
                    self.answer(resp)
                    continue
                try:
                    if handler(payload) is False:
                        break
                except Silence:
                    self.trace('S>', '(sin respuesta: el servidor calla desde aquí)')
        except Dropped:
            self.trace('S>', '(conexión cortada a mitad de la respuesta)')
        except (ProtocolError, OSError) as e:
            self.trace('!', 'connection ended: %s' % e)
        finally:
            self.trace('--', 'session ends%s' % (' (transaction rolled back)' if self.trancount else ''))
            try:
                self.sock.close()
            except OSError:
                pass
            if self.db is not None:
                self.db.close()

    # ---- login ----

    def prelogin(self, payload):
        r = Reader(payload)
        options = {}
        while r.left():
            kind = r.u8()
            if kind == 0xFF:
                break
            off, length = struct.unpack('>HH', r.take(4))
            options[kind] = payload[off:off + length]
        enc = options.get(1, b'\x02')[:1]
        self.trace('C>', 'PRELOGIN encryption=%d' % (enc[0] if enc else -1))
        if self.request_rules('PRELOGIN'):
            return
        values = [(0, bytes([15, 0, 0x07, 0xD0, 0, 0])), (1, b'\x02'), (2, b'\x00'), (3, b''), (4, b'\x00')]
        head_len = 5 * len(values) + 1
        head, body = bytearray(), bytearray()
        for kind, value in values:
            head += struct.pack('>BHH', kind, head_len + len(body), len(value))
            body += value
        head.append(0xFF)
        self.trace('S>', 'PRELOGIN version=15.0.2000 encryption=not supported')
        self.send(PKT_REPLY, bytes(head + body))

    def login(self, payload):
        r = Reader(payload)
        fields = struct.unpack_from('<IIIIII', payload, 0)
        tds_version, packet_size = fields[1], fields[2]
        flags3 = payload[27]

        def field(index):
            off, length = struct.unpack_from('<HH', payload, 36 + index * 4)
            return payload[off:off + length * 2]

        host = field(0).decode('utf-16-le')
        user = field(1).decode('utf-16-le')
        password = bytes(((b ^ 0xA5) << 4 & 0xF0) | ((b ^ 0xA5) >> 4) for b in field(2)).decode('utf-16-le')
        app = field(3).decode('utf-16-le')
        language = field(7).decode('utf-16-le')
        database = field(8).decode('utf-16-le')
        self.trace('C>', 'LOGIN7 tds=%08X user=%s database=%s packet=%d app=%s host=%s language=%s%s' % (
            tds_version, user, database or '(default)', packet_size, app, host, language or '-',
            ' feature-ext' if flags3 & 0x10 else ''))
        if self.request_rules('LOGIN7'):
            return
        resp = Response()
        if user.lower() != self.script.user.lower() or password != self.script.password:
            resp.message(TOK_ERROR, 18456, 1, 14, "Login failed for user '%s'." % user)
            resp.done(TOK_DONE, DONE_ERROR)
            self.answer(resp)
            return False
        if database and database.lower() != self.script.database.lower():
            resp.message(TOK_ERROR, 4060, 1, 11, 'Cannot open database "%s" requested by the login. The login '
                                                 'failed.' % database)
            resp.message(TOK_ERROR, 18456, 1, 14, "Login failed for user '%s'." % user)
            resp.done(TOK_DONE, DONE_ERROR)
            self.answer(resp)
            return False
        if packet_size:
            self.packet_size = max(512, min(packet_size, 32767))
        self.open_database()
        resp.envchange(ENV_DATABASE, b_varchar(self.database), b_varchar('master'), 'database ' + self.database)
        resp.message(TOK_INFO, 5701, 2, 0, "Changed database context to '%s'." % self.database)
        resp.envchange(ENV_COLLATION, b_varbyte(COLLATION), b_varbyte(b''), 'collation ' + COLLATION.hex().upper())
        resp.envchange(ENV_LANGUAGE, b_varchar('us_english'), b_varchar(''), 'language us_english')
        resp.message(TOK_INFO, 5703, 1, 0, 'Changed language setting to us_english.')
        ack = bytes([1]) + bytes([0x74, 0x00, 0x00, 0x04]) + b_varchar('Microsoft SQL Server') + \
            bytes([15, 0, 0x07, 0xD0])
        resp.add(bytes([TOK_LOGINACK]) + struct.pack('<H', len(ack)) + ack, 'LOGINACK 7.4 Microsoft SQL Server 15.0')
        if self.script.tran_at_login:
            self.begin_tran(resp)
        if flags3 & 0x10:
            resp.add(bytes([TOK_FEATUREEXTACK, 0xFF]), 'FEATUREEXTACK')
        resp.envchange(ENV_PACKETSIZE, b_varchar(str(self.packet_size)), b_varchar(str(self.packet_size)),
                       'packetsize %d' % self.packet_size)
        resp.done(TOK_DONE, 0)
        self.answer(resp)

    def open_database(self):
        db = sqlite3.connect(self.server.db_path, isolation_level=None, check_same_thread=False,
                             timeout=self.server.lock_wait)
        db.execute('PRAGMA synchronous = OFF')
        db.execute('PRAGMA foreign_keys = ON')  # SQL Server enforces every key it has
        register_functions(db)
        db.create_function('t_fk_state', 2, self.fk_flag)
        if self.script.collation_ci:
            db.create_collation('NOCASE', collation_ci)
        pad_fixed_columns(db)
        name = sql_literal(self.database)
        for sql in INFORMATION_SCHEMA_VIEWS:
            db.execute(sql.replace('{db}', name))
        for sql in SYS_VIEWS:
            db.execute(sql.replace('{base}', str(OBJECT_ID_BASE)))
        self.db = db

    # ---- requests ----

    def attention(self, payload):
        self.trace('C>', 'ATTENTION')
        resp = Response()
        resp.done(TOK_DONE, DONE_ATTN)
        self.answer(resp)

    def batch(self, payload):
        r = Reader(payload)
        skip_all_headers(r)
        text = r.text(r.left() // 2)
        self.trace('C>', 'BATCH ' + one_line(text))
        resp = Response()
        ctx = Context({}, in_proc=False)
        self.run_text(text, ctx, resp)
        self.answer(resp)

    def rpc(self, payload):
        r = Reader(payload)
        skip_all_headers(r)
        resp = Response()
        while r.left():
            length = r.u16()
            name = PROC_IDS.get(r.u16(), '?') if length == 0xFFFF else r.text(length)
            r.u16()  # option flags
            params = []
            while r.left() and r.data[r.pos] not in (0x80, 0xFF, 0xFE):
                pname = r.b_varchar()
                status = r.u8()
                value, t = read_param_value(r)
                params.append((pname, value, t, bool(status & 1)))
            if r.left():
                r.u8()
            shown = ' '.join('%s%s=%s%s' % (p[0] or '', ' ' + str(p[2]) if p[0] else str(p[2]),
                                            show(p[1], 200 if n == 0 else 40), ' OUTPUT' if p[3] else '')
                             for n, p in enumerate(params[:12]))
            more = ' ... (%d parameters in all)' % len(params) if len(params) > 12 else ''
            self.trace('C>', 'RPC %s %s%s' % (name, shown, more))
            self.call(name, params, resp)
            if self.silent:
                return
        self.answer(resp)

    def transaction_request(self, payload):
        r = Reader(payload)
        skip_all_headers(r)
        kind = r.u16()
        resp = Response()
        try:
            if kind == 5:
                r.u8()
                name = r.b_varchar()
                self.trace('C>', 'TRANSACTION MANAGER begin %s' % (name or ''))
                self.begin_tran(resp)
            elif kind in (7, 8):
                name = r.b_varchar()
                flags = r.u8()
                self.trace('C>', 'TRANSACTION MANAGER %s%s' % ('commit' if kind == 7 else 'rollback',
                                                               ' and begin' if flags & 1 else ''))
                if kind == 7:
                    self.commit(resp, tm=True)
                else:
                    self.rollback(resp, None)
                if flags & 1:
                    self.begin_tran(resp)
            elif kind == 9:
                name = r.b_varchar()
                self.trace('C>', 'TRANSACTION MANAGER save %s' % name)
                self.save(resp, name)
            else:
                self.trace('C>', 'TRANSACTION MANAGER request %d' % kind)
                raise SqlError(8166, 'Transaction manager request %d is not supported by the scripted server.' % kind)
        except SqlError as e:
            self.report(e, resp, Context({}, False))
        resp.done(TOK_DONE, 0)
        self.answer(resp)

    # ---- transactions ----

    def xact_state(self):
        return 0 if self.trancount == 0 else -1 if self.doomed else 1

    def begin_tran(self, resp):
        if self.trancount == 0:
            self.db.execute('BEGIN')
            self.server.descriptors += 1
            self.descriptor = self.server.descriptors
            resp.envchange(ENV_BEGINTRAN, b_varbyte(struct.pack('<Q', self.descriptor)), b_varbyte(b''),
                           'begin transaction')
        self.trancount += 1

    def commit(self, resp, tm=False):
        if self.trancount == 0:
            raise SqlError(3902, 'The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.')
        if self.doomed:
            raise SqlError(3930, 'The current transaction cannot be committed and cannot support operations that '
                                 'write to the log file. Roll back the transaction.')
        if self.trancount == 1 and self.disabled_keys():
            self.trace('!', 'commit with a key disabled: not modelled')
            raise SqlError(50000, 'The scripted server cannot commit while a foreign key is disabled (NOCHECK '
                                  'CONSTRAINT): SQLite would check it at the commit. Enable it again first.')
        self.trancount -= 1
        if self.trancount == 0:
            self.db.execute('COMMIT')
            self.server.fk_state.update(self.fk_pending)
            self.end_transaction(resp, ENV_COMMITTRAN, 'commit transaction')

    def rollback(self, resp, name):
        if self.trancount == 0:
            raise SqlError(3903, 'The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION.')
        if name:
            try:  # SQLite refuses a savepoint that does not exist
                self.db.execute('ROLLBACK TO ' + quote(name))
                return
            except sqlite3.OperationalError:
                raise SqlError(6401, 'Cannot roll back %s. No transaction or savepoint of that name was found.'
                               % name)
        self.db.execute('ROLLBACK')
        self.trancount = 0
        self.end_transaction(resp, ENV_ROLLBACKTRAN, 'rollback transaction')

    def end_transaction(self, resp, kind, note):
        resp.envchange(kind, b_varbyte(b''), b_varbyte(struct.pack('<Q', self.descriptor)), note)
        self.descriptor = 0
        self.doomed = False
        self.fk_pending.clear()

    def save(self, resp, name):
        if self.trancount == 0:
            raise SqlError(628, 'Cannot issue SAVE TRANSACTION when there is no active transaction.')
        self.db.execute('SAVEPOINT ' + quote(name or ''))

    # ---- errors ----

    def report(self, e, resp, ctx):
        self.error = e.number
        if e.klass <= 10:
            resp.message(TOK_INFO, e.number, e.state, e.klass, e.message)
            return
        resp.message(TOK_ERROR, e.number, e.state, e.klass, e.message)
        if (e.rolls_back or self.xact_abort) and self.trancount:
            self.rollback(resp, None)
        resp.done(TOK_DONEINPROC if ctx.in_proc else TOK_DONE, DONE_ERROR)

    # ---- statements ----

    def run_text(self, text, ctx, resp):
        try:
            statements = Parser(tokenize(text)).batch()
        except SqlError as e:
            self.trace('!', 'not understood: %s' % e.message)
            self.report(e, resp, ctx)
            ctx.failed = True
            return
        try:
            self.run_list(statements, ctx, resp)
        except (BatchAbort, ReturnSignal):
            pass

    def run_list(self, statements, ctx, resp):
        for s in statements:
            try:
                self.statement(s, ctx, resp)
            except SqlError as e:
                if ctx.try_depth:
                    raise
                self.report(e, resp, ctx)
                ctx.failed = True
                if e.aborts_batch or self.xact_abort:
                    raise BatchAbort()

    def statement(self, s, ctx, resp):
        k = s.kind
        if k == 'sql':
            self.sql(s, ctx, resp)
        elif k == 'declare':
            for name, decl, expr in s.items:
                if name.lower() in ctx.vars:
                    raise SqlError(134, 'The variable name \'%s\' has already been declared. Variable names must be '
                                        'unique within a query batch or stored procedure.' % name, 15,
                                   aborts_batch=True)
                t = parse_type(decl)
                if t is None:
                    raise SqlError(2715, 'Column, parameter, or variable #1: Cannot find data type %s.' % decl,
                                   aborts_batch=True)
                ctx.vars[name.lower()] = [t, coerce(t, self.evaluate(expr, ctx)) if expr else None]
        elif k == 'set_var':
            var = ctx.vars.get(s.name.lower())
            if var is None:
                raise SqlError(137, 'Must declare the scalar variable "%s".' % s.name, 15, aborts_batch=True)
            var[1] = coerce(var[0], self.evaluate(s.expr, ctx))
            self.rowcount = 1
            self.done(resp, ctx, 'SET', None)
        elif k == 'set_option':
            self.set_option(s.words, ctx, resp)
        elif k == 'if':
            branch = s.then if self.condition(s.cond, ctx) else s.other
            if branch is not None:
                self.statement(branch, ctx, resp)
        elif k == 'while':
            for _ in range(100000):
                if not self.condition(s.cond, ctx):
                    break
                self.statement(s.body, ctx, resp)
        elif k == 'block':
            self.run_list(s.body, ctx, resp)
        elif k == 'try':
            self.run_try(s, ctx, resp)
        elif k == 'throw':
            if not s.args:
                if ctx.catch is None:
                    raise SqlError(10704, 'To rethrow an error, a THROW statement must be used inside a CATCH block. '
                                          'Insert the THROW statement inside a CATCH block, or add error parameters '
                                          'to the THROW statement.', 15, aborts_batch=True)
                e = ctx.catch
                raise SqlError(e.number, e.message, e.klass, e.state, aborts_batch=True)
            number, message, state = (self.evaluate(a, ctx) for a in s.args[:3])
            raise SqlError(int(number), str(message), 16, int(state), aborts_batch=True)
        elif k == 'raiserror':
            args = [self.evaluate(a, ctx) for a in s.args]
            message, severity, state = str(args[0]), int(args[1]), int(args[2]) if len(args) > 2 else 1
            if severity <= 10:
                resp.message(TOK_INFO, 50000, state, severity, message)
            else:
                raise SqlError(50000, message, severity, state)
        elif k == 'print':
            resp.message(TOK_INFO, 0, 1, 0, to_text(self.evaluate(s.expr, ctx)))
        elif k in ('begin_tran', 'commit', 'rollback', 'save'):
            self.rowcount = 0
            if k == 'begin_tran':
                if self.trancount == 0:
                    self.tran_name = s.name
                self.begin_tran(resp)
            elif k == 'commit':
                self.commit(resp)
            elif k == 'rollback':
                self.rollback(resp, s.name if s.name and not self.is_outer_name(s.name) else None)
            else:
                self.save(resp, s.name)
            self.done(resp, ctx, {'begin_tran': 'BEGIN_TRAN', 'commit': 'COMMIT', 'rollback': 'ROLLBACK',
                                  'save': 'SAVE'}[k], None)
        elif k == 'return':
            raise ReturnSignal()
        elif k == 'use':
            if s.name.lower() != self.script.database.lower():
                raise SqlError(911, "Database '%s' does not exist. Make sure that the name is entered correctly."
                               % s.name)
            resp.envchange(ENV_DATABASE, b_varchar(self.database), b_varchar(self.database),
                           'database ' + self.database)
            resp.message(TOK_INFO, 5701, 2, 0, "Changed database context to '%s'." % self.database)
            self.done(resp, ctx, 'USE', None)
        elif k == 'exec':
            args = [(name, self.evaluate(expr, ctx), None, False) for name, expr in s.args]
            self.call(s.proc, [(n or '', v, type_of_value(v), o) for n, v, _, o in args], resp, nested=ctx)
        else:
            raise SqlError(102, 'Statement %s not supported by the scripted server.' % k, 15, aborts_batch=True)

    def is_outer_name(self, name):
        """ROLLBACK TRANSACTION with the name the outermost BEGIN TRANSACTION gave rolls back all."""
        return self.tran_name is not None and name.lower() == self.tran_name.lower()

    def run_try(self, s, ctx, resp):
        ctx.try_depth += 1
        try:
            self.run_list(s.body, ctx, resp)
        except SqlError as e:
            ctx.try_depth -= 1
            self.error = e.number
            if e.rolls_back and self.trancount:
                self.rollback(resp, None)
            elif self.xact_abort and self.trancount:
                self.doomed = True
            saved, ctx.catch = ctx.catch, e
            try:
                self.run_list(s.handler, ctx, resp)
            finally:
                ctx.catch = saved
        else:
            ctx.try_depth -= 1

    def set_option(self, words, ctx, resp):
        names = [(w.text.upper() if w.kind == 'word' else w.text) for w in words]
        if not names:
            raise SqlError(102, "Incorrect syntax near 'SET'.", 15, aborts_batch=True)
        option, value = names[0], names[-1]
        if option == 'NOCOUNT':
            self.nocount = value == 'ON'
        elif option == 'XACT_ABORT':
            self.xact_abort = value == 'ON'
        elif option == 'IMPLICIT_TRANSACTIONS':
            self.implicit = value == 'ON'
        elif option not in ACCEPTED_SET_OPTIONS:
            self.trace('!', 'SET %s not understood' % ' '.join(names))
            raise SqlError(195, "'%s' is not a recognized SET option." % option, 15, aborts_batch=True)
        self.rowcount = 0
        self.done(resp, ctx, 'SET', None)

    def done(self, resp, ctx, verb, count, has_result=False):
        """The DONE a statement ends with: DONEINPROC inside a procedure, which NOCOUNT leaves out."""
        counted = None if self.nocount else count
        if ctx.in_proc:
            if self.nocount and not has_result:
                return
            resp.done(TOK_DONEINPROC, 0, CURCMD.get(verb, 0), counted)
        else:
            resp.done(TOK_DONE, 0, CURCMD.get(verb, 0), counted)

    def binds(self, ctx):
        return {'v_' + name[1:]: sqlite_value(v[1]) for name, v in ctx.vars.items()}

    def evaluate(self, tokens, ctx):
        sql = 'SELECT ' + Translator(self, ctx.vars, ctx.catch).expression(tokens)
        try:
            row = self.db.execute(sql, self.binds(ctx)).fetchone()
        except sqlite3.Error as e:
            raise self.sqlite_error(e, sql)
        return row[0] if row else None

    def condition(self, tokens, ctx):
        sql = 'SELECT CASE WHEN (%s) THEN 1 ELSE 0 END' % Translator(self, ctx.vars, ctx.catch).expression(tokens)
        try:
            return self.db.execute(sql, self.binds(ctx)).fetchone()[0] == 1
        except sqlite3.Error as e:
            raise self.sqlite_error(e, sql)

    def sql(self, s, ctx, resp):
        text = statement_text(s.tokens)
        self.apply_rules(text, s, ctx, resp)
        verb = s.verb
        if self.implicit and self.trancount == 0 and self.opens_implicitly(s):
            self.begin_tran(resp)
        if verb == 'ALTER' and self.alter_constraint(s.tokens, ctx, resp):
            return
        tr = Translator(self, ctx.vars, ctx.catch).statement(s.tokens)
        binds = self.binds(ctx)
        if tr.into:
            self.select_into(tr, binds, ctx, resp)
            return
        if verb in ('SELECT', 'WITH'):
            if self.trancount:
                for table in tr.locks:
                    self.execute('DELETE FROM %s WHERE 0' % quote(table), {})
            cols, rows = self.query(tr, binds)
            self.rowcount = len(rows)
            resp.columns(cols)
            resp.rows(cols, rows)
            self.done(resp, ctx, 'SELECT', len(rows), has_result=True)
            return
        if verb in ('INSERT', 'UPDATE', 'DELETE', 'MERGE'):
            own_transaction = self.trancount == 0
            if own_transaction:
                self.db.execute('BEGIN')
            # Keys deferred for a disabled one: the others are checked here, as SQL Server checks
            # them at the statement's end, and a statement that breaks one is undone alone.
            guarded = not own_transaction and bool(self.disabled_keys())
            if guarded:
                self.db.execute('SAVEPOINT "__claves"')
            try:
                before = self.db.total_changes
                cur = self.execute(tr.sql, binds)
                own = max(cur.rowcount, 0)
                changed_by_triggers = self.db.total_changes - before - own
                if guarded:
                    self.check_enabled_keys(verb, tr.table)
                self.trigger(tr.table, verb, changed_by_triggers, own_transaction, ctx, resp)
                if own_transaction:
                    self.db.execute('COMMIT')
            except BaseException:
                if guarded and self.db.in_transaction:
                    self.db.execute('ROLLBACK TO "__claves"')
                    self.db.execute('RELEASE "__claves"')
                if own_transaction and self.db.in_transaction:
                    self.db.execute('ROLLBACK')
                raise
            if guarded and self.db.in_transaction:
                self.db.execute('RELEASE "__claves"')
            self.rowcount = own
            self.done(resp, ctx, verb, own)
            return
        self.execute(tr.sql, binds)
        self.type_cache.clear()
        self.rowcount = 0
        self.done(resp, ctx, verb, None)

    @staticmethod
    def opens_implicitly(s):
        """Under IMPLICIT_TRANSACTIONS ON, the statements that begin a transaction: those that write,
        define or drop, and a SELECT that reads a table."""
        if s.verb in ('INSERT', 'UPDATE', 'DELETE', 'MERGE', 'CREATE', 'ALTER', 'DROP', 'TRUNCATE'):
            return True
        return s.verb in ('SELECT', 'WITH') and any(t.is_word('FROM') for t in s.tokens)

    # ---- foreign keys switched off and on ----

    def fk_flag(self, name, which):
        """is_disabled (0) or is_not_trusted (1) of a key, as this session sees it."""
        key = (name or '').upper()
        return (self.fk_pending.get(key) or self.server.fk_state.get(key) or (0, 0))[which]

    def disabled_keys(self):
        return [k for k, v in self.fk_pending.items() if v[0]]

    def key_violations(self, table=None):
        """The declared keys some row breaks now: KEY NAME → (name, table, column, parent, parent column)."""
        found = {}
        check = 'PRAGMA main.foreign_key_check' + ('(%s)' % sql_literal(table) if table else '')
        for child, _, parent, fkid in self.db.execute(check).fetchall():
            for column, to in self.db.execute('SELECT "from", "to" FROM pragma_foreign_key_list(?) WHERE id = ?',
                                              (child, fkid)).fetchall():
                if to is None:
                    to = (self.db.execute('SELECT name FROM pragma_table_info(?) WHERE pk = 1', (parent,)).fetchone()
                          or ('?',))[0]
                found[fk_name(child, column).upper()] = (fk_name(child, column), child, column, parent, to)
        return found

    def check_enabled_keys(self, verb, table):
        for key, (name, child, column, parent, to) in self.key_violations().items():
            if self.fk_flag(key, 0):
                continue
            if table and table.upper() == parent.upper() and table.upper() != child.upper():
                raise SqlError(547, 'The %s statement conflicted with the REFERENCE constraint "%s". The conflict '
                                    'occurred in database "%s", table "dbo.%s", column \'%s\'.'
                               % (verb, name, self.database, child, column), 16, 0)
            raise SqlError(547, 'The %s statement conflicted with the FOREIGN KEY constraint "%s". The conflict '
                                'occurred in database "%s", table "dbo.%s", column \'%s\'.'
                           % (verb, name, self.database, parent, to), 16, 0)

    def alter_constraint(self, tokens, ctx, resp):
        """ALTER TABLE T [WITH CHECK | WITH NOCHECK] {CHECK | NOCHECK} CONSTRAINT K on a declared
        foreign key; False for another ALTER. As on SQL Server, NOCHECK disables the key (and it is
        no longer trusted); CHECK enables it again, trusted only WITH CHECK, which checks every row
        (error 547 when one breaks it, the key staying disabled). The state is the transaction's
        until it commits. SQLite cannot switch one key off, so while one is disabled every key is
        deferred to the commit and each statement is checked against the enabled ones instead;
        only inside a transaction, and never committed disabled."""
        if len(tokens) < 3 or not tokens[1].is_word('TABLE'):
            return False
        i, parts = 2, []
        while i < len(tokens) and is_name(tokens[i]):
            parts.append(name_of(tokens[i]))
            i += 1
            if i < len(tokens) and tokens[i].is_op('.'):
                i += 1
            else:
                break
        rest, validate = tokens[i:], False
        if len(rest) >= 2 and rest[0].is_word('WITH') and rest[1].is_word('CHECK', 'NOCHECK'):
            validate, rest = rest[1].is_word('CHECK'), rest[2:]
        if len(rest) != 3 or not rest[0].is_word('CHECK', 'NOCHECK') or not rest[1].is_word('CONSTRAINT') or \
                not is_name(rest[2]) or not parts:
            return False
        table, name = parts[-1], name_of(rest[2])
        if rest[2].is_word('ALL'):
            self.trace('!', 'CONSTRAINT ALL not modelled')
            raise SqlError(50000, 'The scripted server switches one named key at a time.', aborts_batch=True)
        columns = [c for (c,) in self.db.execute('SELECT "from" FROM pragma_foreign_key_list(?)', (table,))]
        key = next((fk_name(table, c).upper() for c in columns if fk_name(table, c).upper() == name.upper()), None)
        if key is None:
            raise SqlError(4917, "Constraint '%s' does not exist." % name, 16, 1)
        if self.trancount == 0:
            self.trace('!', 'a key switched outside a transaction: not modelled')
            raise SqlError(50000, 'The scripted server switches a key only inside a transaction.', aborts_batch=True)
        if rest[0].is_word('NOCHECK'):
            self.db.execute('PRAGMA defer_foreign_keys = ON')
            self.fk_pending[key] = (1, 1)
        else:
            broken = self.key_violations(table).get(key)
            if broken and validate:
                raise SqlError(547, 'The ALTER TABLE statement conflicted with the FOREIGN KEY constraint "%s". The '
                                    'conflict occurred in database "%s", table "dbo.%s", column \'%s\'.'
                               % (broken[0], self.database, broken[3], broken[4]), 16, 0)
            if broken:
                self.trace('!', 'a key enabled over rows that break it: not modelled')
                raise SqlError(50000, 'The scripted server cannot keep rows that break an enabled key.',
                               aborts_batch=True)
            self.fk_pending[key] = (0, 0 if validate else 1)
            if not self.disabled_keys():
                self.db.execute('PRAGMA defer_foreign_keys = OFF')
        self.rowcount = 0
        self.done(resp, ctx, 'ALTER', None)
        return True

    def select_into(self, tr, binds, ctx, resp):
        """A new table with the query's columns, as their types are declared, and its rows."""
        columns = self.view_columns(tr.view)
        if not columns:
            raise SqlError(50000, 'The scripted server cannot make a table of this query.', aborts_batch=True)
        temporary = tr.into.startswith('#')
        self.execute('CREATE %sTABLE %s (%s)' % ('TEMP ' if temporary else '', quote(tr.into),
                                                 ', '.join('%s %s' % (quote(n), t) for n, t in columns)), {})
        cur = self.execute('INSERT INTO %s %s' % (quote(tr.into), tr.sql), binds)
        self.type_cache.clear()
        self.rowcount = max(cur.rowcount, 0)
        self.done(resp, ctx, 'SELECT', self.rowcount)

    def execute(self, sql, binds):
        try:
            return self.db.execute(sql, binds)
        except sqlite3.Error as e:
            raise self.sqlite_error(e, sql)

    def query(self, tr, binds):
        cur = self.execute(tr.sql, binds)
        rows = cur.fetchall()
        names = [d[0] for d in cur.description]
        declared = self.view_types(tr.view)
        cols = []
        for i, name in enumerate(names):
            t = parse_type(declared[i]) if i < len(declared) else None
            if t is None:
                values = [r[i] for r in rows if r[i] is not None]
                t = type_of_value(values[0] if values else None)
                if t.name == 'nvarchar' and any(len(to_text(v)) > 4000 for v in values):
                    t = SqlType('nvarchar', -1)
            cols.append(('' if name.startswith('__e') else name, t))
        return cols, rows

    def view_types(self, view):
        return [t for _, t in self.view_columns(view)]

    def view_columns(self, view):
        """The names and declared types of a query's columns, from a view of it."""
        if not view:
            return []
        if view in self.type_cache:
            return self.type_cache[view]
        columns = []
        try:
            self.db.execute('CREATE TEMP VIEW "__tipos" AS ' + view)
            columns = [(r[1], r[2]) for r in self.db.execute('PRAGMA temp.table_info("__tipos")')]
        except sqlite3.Error:
            pass
        finally:
            try:
                self.db.execute('DROP VIEW IF EXISTS temp."__tipos"')
            except sqlite3.Error:
                pass
        self.type_cache[view] = columns
        return columns

    def trigger(self, table, verb, changed, own_transaction, ctx, resp):
        """What the table's triggers add to a statement's answer, before its own DONE."""
        if table is None:
            return
        behaviour = self.script.triggers.get(table.upper(), {})
        real = self.db.execute("SELECT sql FROM main.sqlite_master WHERE type = 'trigger' AND tbl_name = ? "
                               "COLLATE NOCASE", (table,)).fetchall()
        fires = any(verb in (sql or '').upper().split(' ON ')[0] for (sql,) in real)
        if fires and not behaviour.get('nocount') and not self.nocount:
            resp.done(TOK_DONEINPROC, 0, CURCMD['INSERT'], changed)
        if behaviour.get('select'):
            tr = Translator(self, {}, None).statement(tokenize(behaviour['select']))
            cols, rows = self.query(tr, {})
            resp.columns(cols)
            resp.rows(cols, rows)
            resp.done(TOK_DONEINPROC, 0, CURCMD['SELECT'], None if self.nocount else len(rows))
        if behaviour.get('rollback'):
            if own_transaction:
                self.db.execute('ROLLBACK')
            elif self.trancount:
                self.db.execute('ROLLBACK')
                self.trancount = 0
                self.end_transaction(resp, ENV_ROLLBACKTRAN, 'rollback transaction (trigger)')
            raise known_error(3609)

    def request_rules(self, name):
        """The script's rules on a request that is no statement (PRELOGIN, LOGIN7): True when the
        server does not answer it."""
        for rule in self.script.rules:
            if rule.text != name or not rule.fires(name):
                continue
            self.trace('!', 'script: %s on %s' % (rule.action, name))
            if rule.action == 'exit':
                self.server.trace('-- the server ends (script)')
                os._exit(3)
            if rule.action == 'silent':
                self.silent = True
                return True
            if rule.action == 'drop':
                self.sock.shutdown(socket.SHUT_RDWR)
                raise Dropped()
            raise ValueError('error rules apply to statements only')
        return False

    def apply_rules(self, text, s, ctx, resp):
        for rule in self.script.rules:
            if not rule.fires(text):
                continue
            self.trace('!', 'script: %s%s on %s' % (rule.action, ' %d' % rule.number if rule.number else '',
                                                    one_line(text, 80)))
            if rule.action == 'error':
                raise known_error(rule.number, self.spid, Translator(self, ctx.vars).target(s.tokens) or '')
            if rule.action == 'exit':
                self.server.trace('-- the server ends (script)')
                os._exit(3)
            if rule.action == 'silent':
                self.silent = True
                raise Silence()
            if rule.action == 'drop':
                if s.verb == 'SELECT':
                    tr = Translator(self, ctx.vars, ctx.catch).statement(s.tokens)
                    cols, rows = self.query(tr, self.binds(ctx))
                    resp.columns(cols)
                    resp.rows(cols, rows[:max(1, len(rows) // 2)])
                self.trace('S>', '; '.join(resp.notes) + '; (conexión cortada)')
                self.send(PKT_REPLY, bytes(resp.buf), final=False)
                self.sock.shutdown(socket.SHUT_RDWR)
                raise Dropped()

    def sqlite_error(self, e, sql=''):
        msg = str(e)
        m = re.match(r'no such table: (?:\w+\.)?(.*)', msg)
        if m:
            return SqlError(208, "Invalid object name '%s'." % m.group(1), 16, 1, aborts_batch=True)
        m = re.match(r'no such column: (.*)', msg)
        if m:
            return SqlError(207, "Invalid column name '%s'." % m.group(1).split('.')[-1], 16, 1, aborts_batch=True)
        m = re.match(r'UNIQUE constraint failed: (\w+)\.', msg)
        if m:
            return known_error(2627, self.spid, m.group(1))
        m = re.match(r'NOT NULL constraint failed: (\w+)\.(\w+)', msg)
        if m:
            return SqlError(515, "Cannot insert the value NULL into column '%s', table '%s.dbo.%s'; column does "
                                 "not allow nulls. UPDATE fails." % (m.group(2), self.database, m.group(1)), 16, 2)
        if 'constraint failed' in msg:
            return SqlError(547, 'The statement conflicted with a constraint. ' + msg, 16, 0)
        if 'database is locked' in msg or 'database table is locked' in msg:
            return known_error(1222)
        if 'did not supply a value for binding' in msg:
            return SqlError(137, 'Must declare the scalar variable: ' + msg, 15, aborts_batch=True)
        m = re.match(r'near "(.*)": syntax error', msg)
        self.trace('!', 'not understood: %s in %s' % (msg, one_line(sql, 300)))
        if m:
            return SqlError(102, "Incorrect syntax near '%s'." % m.group(1), 15, 1, aborts_batch=True)
        return SqlError(50000, 'The scripted server cannot run this statement: ' + msg, 16, 1, aborts_batch=True)

    # ---- procedures ----

    def call(self, name, params, resp, nested=None):
        proc = name.split('.')[-1].lower()
        handler = PROCEDURES.get(proc)
        ctx = Context({}, in_proc=True)
        outputs = []
        if handler is None:
            self.trace('!', 'procedure %s not understood' % name)
            self.report(SqlError(2812, "Could not find stored procedure '%s'." % name), resp, ctx)
            resp.done(TOK_DONEPROC, DONE_ERROR)
            return
        try:
            outputs = handler(self, params, ctx, resp) or []
        except SqlError as e:
            self.report(e, resp, ctx)
            ctx.failed = True
        if nested is not None:
            return
        body = struct.pack('<i', 0)
        resp.add(bytes([TOK_RETURNSTATUS]) + body, 'RETURNSTATUS 0')
        for ordinal, (pname, t, value) in outputs:
            data = struct.pack('<H', ordinal) + b_varchar(pname) + b'\x01' + struct.pack('<IH', 0, 0x0001) + \
                type_info(t) + encode_value(t, value)
            resp.add(bytes([TOK_RETURNVALUE]) + data, 'RETURNVALUE %s=%s' % (pname, show(value)))
        resp.done(TOK_DONEPROC, DONE_ERROR if getattr(ctx, 'failed', False) else 0, CURCMD['EXEC'])

    def run_prepared(self, defs, stmt, values, ctx, resp):
        """Binds the values (by name or in order) to the declared parameters and runs the text."""
        variables = {}
        positional = [v for v in values if not v[0]]
        named = {v[0].lower(): v for v in values if v[0]}
        for n, (pname, ptype) in enumerate(defs):
            given = named.get(pname) or (positional[n] if n < len(positional) else None)
            variables[pname] = [ptype, coerce(ptype, given[1]) if given else None]
        ctx.vars = variables
        self.run_text(stmt, ctx, resp)

    def result(self, resp, ctx, cols, rows):
        resp.columns(cols)
        resp.rows(cols, rows)
        self.rowcount = len(rows)
        self.done(resp, ctx, 'SELECT', len(rows), has_result=True)

    def object_id(self, name):
        bare = name.split('.')[-1].strip('[]"')
        if bare.startswith('#'):
            found = self.db.execute("SELECT rowid FROM temp.sqlite_master WHERE name = ? COLLATE NOCASE", (bare,))
        else:
            found = self.db.execute("SELECT rowid FROM main.sqlite_master WHERE name = ? COLLATE NOCASE", (bare,))
        row = found.fetchone()
        if row is None:
            return None
        return (TEMP_OBJECT_ID if bare.startswith('#') else 0) + OBJECT_ID_BASE + row[0]

    def table_columns(self, table):
        return self.db.execute('SELECT cid, name, type, "notnull", dflt_value, pk FROM pragma_table_info(?)',
                               (table,)).fetchall()

    def tables(self, pattern, types=None):
        regex = like_regex(pattern)
        out = []
        for name, kind in self.db.execute("SELECT name, type FROM main.sqlite_master WHERE type IN ('table', "
                                          "'view') AND name NOT LIKE 'sqlite_%' ORDER BY type, name"):
            kind = 'VIEW' if kind == 'view' else 'TABLE'
            if regex.match(name) and (not types or kind in types):
                out.append((name, kind))
        return out


class ReturnSignal(Exception):
    pass


class Silence(Exception):
    pass


ACCEPTED_SET_OPTIONS = {'ANSI_NULLS', 'ANSI_WARNINGS', 'ANSI_PADDING', 'ANSI_NULL_DFLT_ON', 'ANSI_DEFAULTS',
                        'CONCAT_NULL_YIELDS_NULL', 'QUOTED_IDENTIFIER', 'ARITHABORT', 'ARITHIGNORE', 'TEXTSIZE',
                        'DATEFORMAT', 'DATEFIRST', 'LANGUAGE', 'LOCK_TIMEOUT', 'DEADLOCK_PRIORITY', 'TRANSACTION',
                        'CURSOR_CLOSE_ON_COMMIT', 'NUMERIC_ROUNDABORT', 'ROWCOUNT', 'FMTONLY', 'NO_BROWSETABLE',
                        'CONTEXT_INFO'}

PACKET_NAMES = {PKT_BATCH: 'BATCH', PKT_RPC: 'RPC', PKT_ATTENTION: 'ATTENTION', PKT_TM: 'TRANSACTION MANAGER',
                PKT_LOGIN7: 'LOGIN7', PKT_PRELOGIN: 'PRELOGIN'}
PROC_IDS = {1: 'sp_cursor', 2: 'sp_cursoropen', 3: 'sp_cursorprepare', 4: 'sp_cursorexecute', 5: 'sp_cursorprepexec',
            6: 'sp_cursorunprepare', 7: 'sp_cursorfetch', 8: 'sp_cursoroption', 9: 'sp_cursorclose',
            10: 'sp_executesql', 11: 'sp_prepare', 12: 'sp_execute', 13: 'sp_prepexec', 14: 'sp_prepexecrpc',
            15: 'sp_unprepare'}


def coerce(t, value):
    """A value as a variable of type t holds it."""
    if value is None or t is None:
        return value
    try:
        if t.name in INT_SIZES:
            return int(to_decimal(value)) if not isinstance(value, int) else value
        if t.name == 'bit':
            return 1 if (value not in (0, '0', '', b'') and value is not False) else 0
        if t.name in ('float', 'real'):
            return float(value)
        if t.name in ('decimal', 'numeric', 'money', 'smallmoney'):
            d = to_decimal(value)
            return d
        if t.name in ('varchar', 'nvarchar', 'char', 'nchar'):
            return to_text(value) if not isinstance(value, bytes) else value.decode(CODEPAGE, 'replace')
    except (ValueError, decimal.InvalidOperation):
        raise SqlError(245, "Conversion failed when converting the value '%s' to data type %s." % (value, t.name),
                       aborts_batch=True)
    return value


def like_regex(pattern):
    out = ''
    for c in like_pattern(pattern):
        out += '.*' if c == '%' else '.' if c == '_' else re.escape(c)
    return re.compile('^' + out + '$', re.I | re.S)


def one_line(text, limit=400):
    text = ' '.join(text.split())
    return text if len(text) <= limit else text[:limit] + '...'


def skip_all_headers(r):
    if r.left() >= 4:
        total = struct.unpack_from('<I', r.data, r.pos)[0]
        if 4 <= total <= r.left():
            first = struct.unpack_from('<I', r.data, r.pos + 4)[0] if total >= 8 else 0
            if total == 4 or 0 < first <= total - 4:
                r.pos += total


def param_defs(text):
    """"@P1 varchar(20), @P2 int OUTPUT" → [('@p1', SqlType), ...]."""
    defs = []
    if not text:
        return defs
    for part in split_commas(tokenize(text)):
        if not part or part[0].kind != 'var':
            continue
        words = [t for t in part[1:] if not t.is_word('OUTPUT', 'OUT', 'AS')]
        decl = ' '.join(t.text for t in words)
        defs.append((part[0].text.lower(), parse_type(decl) or SqlType('nvarchar', 4000)))
    return defs


def param(params, index, name):
    for p in params:
        if p[0] and p[0].lower() == name.lower():
            return p[1]
    unnamed = [p for p in params if not p[0]]
    return unnamed[index][1] if index < len(unnamed) else None


def proc_executesql(session, params, ctx, resp):
    stmt = params[0][1] if params else None
    if stmt is None:
        raise SqlError(8144, 'Procedure or function sp_executesql has too many arguments specified.')
    defs = param_defs(params[1][1]) if len(params) > 1 else []
    session.run_prepared(defs, stmt, params[2:], ctx, resp)


def proc_prepare(session, params, ctx, resp, execute=False):
    defs_text, stmt = params[1][1], params[2][1]
    session.server.handles += 1
    handle = session.server.handles
    session.prepared[handle] = (param_defs(defs_text), stmt)
    if execute:
        session.run_prepared(session.prepared[handle][0], stmt, params[3:], ctx, resp)
    return [(1, (params[0][0] or '@handle', SqlType('int'), handle))]


def proc_execute(session, params, ctx, resp):
    handle = params[0][1]
    if handle not in session.prepared:
        raise SqlError(8179, 'Could not find prepared statement with handle %s.' % handle)
    defs, stmt = session.prepared[handle]
    session.run_prepared(defs, stmt, params[1:], ctx, resp)


def proc_unprepare(session, params, ctx, resp):
    session.prepared.pop(params[0][1], None)


def proc_tables(session, params, ctx, resp):
    types = param(params, 3, '@table_type')
    wanted = set(re.findall(r"'?([A-Z ]+)'?", (types or '').upper())) if types else None
    if wanted:
        wanted = {w.strip() for w in wanted if w.strip()}
    rows = [(session.database, 'dbo', name, kind, None)
            for name, kind in session.tables(param(params, 0, '@table_name'), wanted)]
    cols = [('TABLE_QUALIFIER', SYSNAME), ('TABLE_OWNER', SYSNAME), ('TABLE_NAME', SYSNAME),
            ('TABLE_TYPE', SqlType('varchar', 32)), ('REMARKS', SqlType('varchar', 254))]
    session.result(resp, ctx, cols, rows)


def proc_columns(session, params, ctx, resp):
    column_regex = like_regex(param(params, 3, '@column_name'))
    rows = []
    for table, _ in session.tables(param(params, 0, '@table_name')):
        for cid, name, decl, notnull, default, pk in session.table_columns(table):
            if not column_regex.match(name):
                continue
            t = parse_type(decl) or SqlType('nvarchar', 4000)
            data_type, precision, length, scale = odbc_column_type(t)
            nullable = 0 if notnull or pk else 1
            sub = 3 if data_type in (91, 92, 93) else None
            rows.append((session.database, 'dbo', table, name, data_type, t.name, precision, length, scale,
                         10 if scale is not None else None, nullable, None, default, 9 if sub else data_type, sub,
                         length if t.name in CHAR_ODBC_TYPE else None, cid + 1, 'YES' if nullable else 'NO', 0))
    cols = [('TABLE_QUALIFIER', SYSNAME), ('TABLE_OWNER', SYSNAME), ('TABLE_NAME', SYSNAME),
            ('COLUMN_NAME', SYSNAME), ('DATA_TYPE', SMALLINT), ('TYPE_NAME', SYSNAME), ('PRECISION', INT),
            ('LENGTH', INT), ('SCALE', SMALLINT), ('RADIX', SMALLINT), ('NULLABLE', SMALLINT),
            ('REMARKS', SqlType('varchar', 254)), ('COLUMN_DEF', SqlType('nvarchar', 4000)),
            ('SQL_DATA_TYPE', SMALLINT), ('SQL_DATETIME_SUB', SMALLINT), ('CHAR_OCTET_LENGTH', INT),
            ('ORDINAL_POSITION', INT), ('IS_NULLABLE', SqlType('varchar', 254)), ('SS_DATA_TYPE', SqlType('tinyint'))]
    session.result(resp, ctx, cols, rows)


def primary_key(session, table):
    return sorted((pk, name, decl) for cid, name, decl, notnull, default, pk in session.table_columns(table) if pk)


def proc_pkeys(session, params, ctx, resp):
    rows = []
    for table, kind in session.tables(param(params, 0, '@table_name'), {'TABLE'}):
        for seq, name, decl in primary_key(session, table):
            rows.append((session.database, 'dbo', table, name, seq, 'PK_' + table))
    cols = [('TABLE_QUALIFIER', SYSNAME), ('TABLE_OWNER', SYSNAME), ('TABLE_NAME', SYSNAME),
            ('COLUMN_NAME', SYSNAME), ('KEY_SEQ', SMALLINT), ('PK_NAME', SYSNAME)]
    session.result(resp, ctx, cols, rows)


def proc_special_columns(session, params, ctx, resp):
    rows = []
    if (param(params, 3, '@col_type') or 'R').upper() == 'R':
        for table, kind in session.tables(param(params, 0, '@table_name'), {'TABLE'}):
            for seq, name, decl in primary_key(session, table):
                t = parse_type(decl) or SqlType('nvarchar', 4000)
                data_type, precision, length, scale = odbc_column_type(t)
                rows.append((2, name, data_type, t.name, precision, length, scale, 1))
    cols = [('SCOPE', SMALLINT), ('COLUMN_NAME', SYSNAME), ('DATA_TYPE', SMALLINT), ('TYPE_NAME', SYSNAME),
            ('PRECISION', INT), ('LENGTH', INT), ('SCALE', SMALLINT), ('PSEUDO_COLUMN', SMALLINT)]
    session.result(resp, ctx, cols, rows)


PROCEDURES = {
    'sp_executesql': proc_executesql,
    'sp_prepare': proc_prepare,
    'sp_prepexec': lambda s, p, c, r: proc_prepare(s, p, c, r, execute=True),
    'sp_execute': proc_execute,
    'sp_unprepare': proc_unprepare,
    'sp_tables': proc_tables,
    'sp_columns': proc_columns,
    'sp_columns_100': proc_columns,
    'sp_pkeys': proc_pkeys,
    'sp_special_columns': proc_special_columns,
    'sp_special_columns_100': proc_special_columns,
}


# ---------------------------------------------------------------------------------------------
# What each session's SQLite connection adds: T-SQL functions and INFORMATION_SCHEMA

def register_functions(db):
    def text(v):
        return None if v is None else to_text(v)

    def charindex(needle, haystack, start=1):
        if needle is None or haystack is None:
            return None
        return text(haystack).upper().find(text(needle).upper(), max(int(start or 1), 1) - 1) + 1

    def declared(part):
        def f(decl):
            t = parse_type(decl)
            if t is None:
                return None
            if part == 'name':
                return t.name
            if part == 'length':
                return (-1 if t.size < 0 else t.size) if t.name in CHAR_ODBC_TYPE else None
            if part == 'precision':
                return odbc_column_type(t)[1] if t.name not in CHAR_ODBC_TYPE else None
            return odbc_column_type(t)[3]
        return f

    functions = [
        ('t_left', 2, lambda s, n: None if s is None or n is None else text(s)[:max(int(n), 0)]),
        ('t_right', 2, lambda s, n: None if s is None or n is None else (text(s)[-int(n):] if int(n) > 0 else '')),
        ('t_len', 1, lambda s: None if s is None else len(text(s).rstrip(' '))),
        ('t_datalength', 1, lambda s: None if s is None else len(s) if isinstance(s, bytes) else len(text(s))),
        ('t_charindex', 2, charindex),
        ('t_charindex', 3, charindex),
        ('t_getdate', 0, lambda: datetime.datetime.now().strftime('%Y-%m-%d %H:%M:%S.%f')[:23]),
        ('t_newid', 0, lambda: os.urandom(16).hex()),
        ('t_upper', 1, lambda s: None if s is None else text(s).upper()),
        ('t_lower', 1, lambda s: None if s is None else text(s).lower()),
        ('t_ceiling', 1, lambda v: None if v is None else -(-decimal.Decimal(str(v)) // 1)),
        ('t_floor', 1, lambda v: None if v is None else decimal.Decimal(str(v)) // 1),
        ('t_typename', 1, declared('name')),
        ('t_charlen', 1, declared('length')),
        ('t_precision', 1, declared('precision')),
        ('t_scale', 1, declared('scale')),
    ]
    for name, n, f in functions:
        db.create_function(name, n, f, deterministic=True)


def collation_ci(a, b):
    """SQL Server's _CI_AS comparison of two texts: letter case (of any alphabet) and blanks at the
    end ignored."""
    a, b = a.rstrip(' ').casefold(), b.rstrip(' ').casefold()
    return (a > b) - (a < b)


def pad_fixed_columns(db):
    """Temporary triggers of the session that keep a CHAR(n) or NCHAR(n) column's values padded
    with blanks to n characters, as SQL Server stores them (tables with a rowid only)."""
    tables = db.execute("SELECT name FROM main.sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                        "AND sql NOT LIKE '%WITHOUT ROWID%'").fetchall()
    for (table,) in tables:
        for _, column, decl, _, _, _ in db.execute('SELECT * FROM pragma_table_info(?)', (table,)).fetchall():
            t = parse_type(decl)
            if t is None or t.name not in ('char', 'nchar') or t.size <= 0:
                continue
            pad = "UPDATE %s SET %s = new.%s || substr('%s', 1, %d - length(new.%s)) WHERE rowid = new.rowid" % (
                quote(table), quote(column), quote(column), ' ' * t.size, t.size, quote(column))
            for event in ('INSERT', 'UPDATE OF %s' % quote(column)):
                name = quote('__relleno_%s_%s_%s' % (table, column, event.split()[0].lower()))
                db.execute('CREATE TEMP TRIGGER IF NOT EXISTS %s AFTER %s ON main.%s WHEN typeof(new.%s) = \'text\' '
                           'AND length(new.%s) < %d BEGIN %s; END' % (name, event, quote(table), quote(column),
                                                                      quote(column), t.size, pad))


# A table's object id is its row in sqlite_master plus this (a temporary table's, plus more).
OBJECT_ID_BASE = 1000
TEMP_OBJECT_ID = 1000000

# The catalogue functions the program calls, as SQLite subqueries on the file's own schema.
CATALOG_FUNCTIONS = {
    'OBJECT_NAME': '(SELECT name FROM main.sqlite_master WHERE rowid + %d = ({0}))' % OBJECT_ID_BASE,
    'OBJECT_SCHEMA_NAME': "(SELECT 'dbo' FROM main.sqlite_master WHERE rowid + %d = ({0}))" % OBJECT_ID_BASE,
    'COL_NAME': '(SELECT p.name FROM main.sqlite_master m JOIN pragma_table_info(m.name) p '
                'WHERE m.rowid + %d = ({0}) AND p.cid + 1 = ({1}))' % OBJECT_ID_BASE,
}

# sys.foreign_keys and sys.foreign_key_columns from SQLite's declared foreign keys (one column
# each; a key that names no column refers to the primary key). A key is named as SQL Server names
# one declared without a name (less its random suffix); whether it is disabled or not trusted is
# the session's (ALTER TABLE ... NOCHECK / WITH CHECK CHECK CONSTRAINT, see Session.alter_constraint).
def fk_name(table, column):
    return 'FK__%s__%s' % (table, column)


SYS_VIEWS = [
    "CREATE TEMP VIEW sys_fk_rows AS SELECT m.rowid + {base} AS parent_object_id, "
    "'FK__' || m.name || '__' || f.\"from\" AS name, "
    "r.rowid + {base} AS referenced_object_id, (m.rowid * 1000 + f.id) + 2000000 AS object_id, "
    "(SELECT cid + 1 FROM pragma_table_info(m.name) WHERE name = f.\"from\" COLLATE NOCASE) AS parent_column_id, "
    "(SELECT cid + 1 FROM pragma_table_info(r.name) WHERE (f.\"to\" IS NULL AND pk = 1) "
    "OR name = f.\"to\" COLLATE NOCASE) AS referenced_column_id, "
    "upper(replace(f.on_update, ' ', '_')) AS update_action "
    "FROM main.sqlite_master m JOIN pragma_foreign_key_list(m.name) f "
    "JOIN main.sqlite_master r ON r.type = 'table' AND r.name = f.\"table\" COLLATE NOCASE WHERE m.type = 'table'",
    "CREATE TEMP VIEW sys_foreign_keys AS SELECT DISTINCT object_id, name, parent_object_id, referenced_object_id, "
    "t_fk_state(name, 0) AS is_disabled, t_fk_state(name, 1) AS is_not_trusted, CASE update_action WHEN 'RESTRICT' THEN 'NO_ACTION' ELSE update_action END "
    "AS update_referential_action_desc FROM sys_fk_rows",
    "CREATE TEMP VIEW sys_foreign_key_columns AS SELECT object_id AS constraint_object_id, parent_object_id, "
    "parent_column_id, referenced_object_id, referenced_column_id FROM sys_fk_rows",
    # sys.columns, and sys.indexes with sys.index_columns from SQLite's indexes; a key that is the
    # table's rowid (INTEGER PRIMARY KEY) has no index of its own there and gets one, as SQL Server's
    # primary key has.
    "CREATE TEMP VIEW sys_columns AS SELECT m.rowid + {base} AS object_id, p.cid + 1 AS column_id, p.name AS name "
    "FROM main.sqlite_master m JOIN pragma_table_info(m.name) p WHERE m.type IN ('table', 'view')",
    "CREATE TEMP VIEW sys_index_rows AS SELECT m.rowid + {base} AS object_id, l.seq + 2 AS index_id, l.name AS name, "
    "l.\"unique\" AS is_unique, l.origin = 'pk' AS is_primary_key, i.seqno + 1 AS key_ordinal, "
    "i.cid + 1 AS column_id FROM main.sqlite_master m JOIN pragma_index_list(m.name) l "
    "JOIN pragma_index_info(l.name) i WHERE m.type = 'table' "
    "UNION ALL SELECT m.rowid + {base}, 1, 'PK_' || m.name, 1, 1, 1, p.cid + 1 FROM main.sqlite_master m "
    "JOIN pragma_table_info(m.name) p WHERE m.type = 'table' AND p.pk = 1 "
    "AND NOT EXISTS (SELECT 1 FROM pragma_index_list(m.name) WHERE origin = 'pk') "
    "AND NOT EXISTS (SELECT 1 FROM pragma_table_info(m.name) WHERE pk > 1)",
    "CREATE TEMP VIEW sys_indexes AS SELECT DISTINCT object_id, index_id, name, is_unique, is_primary_key, "
    "0 AS is_disabled, 0 AS has_filter FROM sys_index_rows",
    "CREATE TEMP VIEW sys_index_columns AS SELECT object_id, index_id, column_id, key_ordinal, "
    "0 AS is_included_column FROM sys_index_rows",
]

INFORMATION_SCHEMA_VIEWS = [
    "CREATE TEMP VIEW is_TABLES AS SELECT {db} AS TABLE_CATALOG, 'dbo' AS TABLE_SCHEMA, "
    "name COLLATE NOCASE AS TABLE_NAME, CASE type WHEN 'view' THEN 'VIEW' ELSE 'BASE TABLE' END AS TABLE_TYPE "
    "FROM main.sqlite_master WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite_%'",
    "CREATE TEMP VIEW is_COLUMNS AS SELECT {db} AS TABLE_CATALOG, 'dbo' AS TABLE_SCHEMA, "
    "m.name COLLATE NOCASE AS TABLE_NAME, p.name COLLATE NOCASE AS COLUMN_NAME, p.cid + 1 AS ORDINAL_POSITION, "
    "p.dflt_value AS COLUMN_DEFAULT, CASE WHEN p.\"notnull\" OR p.pk THEN 'NO' ELSE 'YES' END AS IS_NULLABLE, "
    "t_typename(p.type) AS DATA_TYPE, t_charlen(p.type) AS CHARACTER_MAXIMUM_LENGTH, "
    "t_precision(p.type) AS NUMERIC_PRECISION, t_scale(p.type) AS NUMERIC_SCALE "
    "FROM main.sqlite_master m JOIN pragma_table_info(m.name) p "
    "WHERE m.type IN ('table', 'view') AND m.name NOT LIKE 'sqlite_%'",
    "CREATE TEMP VIEW is_TABLE_CONSTRAINTS AS SELECT {db} AS CONSTRAINT_CATALOG, 'dbo' AS CONSTRAINT_SCHEMA, "
    "'PK_' || m.name AS CONSTRAINT_NAME, {db} AS TABLE_CATALOG, 'dbo' AS TABLE_SCHEMA, "
    "m.name COLLATE NOCASE AS TABLE_NAME, 'PRIMARY KEY' AS CONSTRAINT_TYPE FROM main.sqlite_master m "
    "WHERE m.type = 'table' AND EXISTS (SELECT 1 FROM pragma_table_info(m.name) WHERE pk > 0)",
    "CREATE TEMP VIEW is_KEY_COLUMN_USAGE AS SELECT {db} AS CONSTRAINT_CATALOG, 'dbo' AS CONSTRAINT_SCHEMA, "
    "'PK_' || m.name AS CONSTRAINT_NAME, {db} AS TABLE_CATALOG, 'dbo' AS TABLE_SCHEMA, "
    "m.name COLLATE NOCASE AS TABLE_NAME, p.name COLLATE NOCASE AS COLUMN_NAME, p.pk AS ORDINAL_POSITION "
    "FROM main.sqlite_master m JOIN pragma_table_info(m.name) p WHERE m.type = 'table' AND p.pk > 0",
]


# ---------------------------------------------------------------------------------------------
# The server

class Server:
    def __init__(self, db_path, script, trace_path):
        self.db_path, self.script = db_path, script
        self.out = open(trace_path, 'a', encoding='utf-8') if trace_path else sys.stderr
        self.lock = threading.Lock()
        self.descriptors = 0
        self.handles = 0
        self.fk_state = {}  # KEY NAME → (is_disabled, is_not_trusted), as committed
        self.lock_wait = 2.0
        self.started = time.monotonic()

    def trace(self, line):
        with self.lock:
            self.out.write('%7.3f %s\n' % (time.monotonic() - self.started, line))
            self.out.flush()

    def serve(self):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.bind(('127.0.0.1', 0))
        listener.listen(16)
        self.trace('listening %d' % listener.getsockname()[1])
        spid = 51
        while True:
            conn, _ = listener.accept()
            conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            session = Session(self, conn, spid)
            spid += 1
            threading.Thread(target=session.run, daemon=True).start()


def main():
    parser = argparse.ArgumentParser(description='Scripted SQL Server (TDS 7.4) for the tests.')
    parser.add_argument('--db', required=True, help='the SQLite file that holds the data')
    parser.add_argument('--script', help='the behaviours, one a line')
    parser.add_argument('--trace', help='where the exchange is written (standard error otherwise)')
    args = parser.parse_args()
    try:
        import ctypes
        ctypes.CDLL(None).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG: end with the test that started it
    except (OSError, AttributeError):
        pass
    script_text = ''
    if args.script:
        with open(args.script, encoding='utf-8') as f:
            script_text = f.read()
    script = Script(script_text)
    with sqlite3.connect(args.db) as db:
        db.execute('PRAGMA journal_mode = WAL')
    Server(args.db, script, args.trace).serve()


if __name__ == '__main__':
    main()
