/*
 * Decodes an extended dialog template from raw bytes into a DialogTemplate. A small reader hands
 * out little-endian values in stored order, so the sequence of reads in parse is the format's
 * layout: dropping or swapping one shifts everything after it. Running out of data sets a lasting
 * flag instead of stopping at once, and parse turns that flag into an error at the end.
 */
#include "dialogtemplate.h"

#include <QtEndian>

namespace {

constexpr quint32 dsSetFont = 0x40;

class Reader
{
public:
    explicit Reader(const QByteArray& data) : m_data(data) {}

    bool failed() const { return m_failed; }

    quint16 u16() { return take<quint16>(); }
    quint32 u32() { return take<quint32>(); }
    quint8 u8() { return take<quint8>(); }
    qint16 s16() { return qint16(u16()); }

    QString string()
    {
        QString text;
        for (quint16 c = u16(); c != 0 && !m_failed; c = u16())
            text.append(QChar(c));
        return text;
    }

    // sz_Or_Ord: nothing, an ordinal after 0xFFFF, or a string.
    QString stringOrOrdinal()
    {
        const quint16 first = u16();
        if (first == 0)
            return {};
        if (first == 0xFFFF) {
            const quint16 ordinal = u16();
            static const char* const classes[] = {"Button", "Edit", "Static", "ListBox", "ScrollBar", "ComboBox"};
            // Ordinal 0x82 gives index 2, "Static"; one outside the table, such as 0x86, becomes
            // "#134".
            if (ordinal >= 0x80 && ordinal <= 0x85)
                return QLatin1String(classes[ordinal - 0x80]);
            return QStringLiteral("#%1").arg(ordinal);
        }
        // The word just read is already the string's first character, so step back and read it
        // again.
        m_position -= 2;
        return string();
    }

    // Rounds up to a multiple of four counted from the start of the data: 5 becomes 8, 8 stays.
    void alignTo4() { m_position = (m_position + 3) & ~3; }

private:
    template<typename T>
    T take()
    {
        // Once failed, every later read gives 0 without moving, which also ends string().
        if (m_failed || m_position + int(sizeof(T)) > m_data.size()) {
            m_failed = true;
            return 0;
        }
        const T value = qFromLittleEndian<T>(m_data.constData() + m_position);
        m_position += sizeof(T);
        return value;
    }

    // Held by reference, so the array must outlive the reader.
    const QByteArray& m_data;
    int m_position = 0;
    bool m_failed = false;
};

} // namespace

DialogTemplate DialogTemplate::parse(const QByteArray& data, QString* error)
{
    DialogTemplate dialog;
    Reader reader(data);
    const quint16 version = reader.u16();
    const quint16 signature = reader.u16();
    // Data too short for both words also ends here, since failed reads give 0.
    if (version != 1 || signature != 0xFFFF) {
        *error = QStringLiteral("not an extended dialog template");
        return {};
    }
    reader.u32(); // help id
    dialog.exStyle = reader.u32();
    dialog.style = reader.u32();
    const quint16 itemCount = reader.u16();
    dialog.x = reader.s16();
    dialog.y = reader.s16();
    dialog.width = reader.s16();
    dialog.height = reader.s16();
    reader.stringOrOrdinal(); // menu
    reader.stringOrOrdinal(); // window class
    dialog.caption = reader.string();
    // The font fields are stored only when this style bit is set.
    if (dialog.style & dsSetFont) {
        dialog.pointSize = reader.u16();
        dialog.weight = reader.u16();
        dialog.italic = reader.u8();
        dialog.charset = reader.u8();
        dialog.font = reader.string();
    }
    for (int i = 0; i < itemCount && !reader.failed(); ++i) {
        // Padding comes before each item, so none is expected after the last.
        reader.alignTo4();
        DialogItem item;
        reader.u32(); // help id
        item.exStyle = reader.u32();
        item.style = reader.u32();
        item.x = reader.s16();
        item.y = reader.s16();
        item.width = reader.s16();
        item.height = reader.s16();
        item.id = reader.u32();
        item.className = reader.stringOrOrdinal();
        item.text = reader.stringOrOrdinal();
        const quint16 extra = reader.u16();
        // Creation data is skipped to reach the next item.
        for (int byte = 0; byte < extra; ++byte)
            reader.u8();
        dialog.items.append(item);
    }
    if (reader.failed()) {
        *error = QStringLiteral("template ends early");
        return {};
    }
    error->clear();
    return dialog;
}
