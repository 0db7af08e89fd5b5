#pragma once

#include <QByteArray>
#include <QVector>

// A record of a log as it lies in the file: where it starts, its length with its line end,
// and whether it could be read.
struct Record
{
    int offset = 0;
    int size = 0;
    bool read = true;
};

// A stretch of the file that could not be read, up to `end` (not included).
struct Stretch
{
    int from = 0;
    int end = 0;
};

// The client's records, each up to and with its line end (a carriage return, a newline, or
// both); the last one may have none.
QVector<Record> clientRecords(const QByteArray& text);
// The stretches of records that could not be read, neighbours joined.
QVector<Stretch> unreadableStretches(const QVector<Record>& records);
// The records of `text` that could be read, one after the other.
QByteArray readableText(const QByteArray& text, const QVector<Record>& records);
