#pragma once

#include "talk/shareddata.h"

#include <QCoreApplication>
#include <QMetaType>
#include <QString>

namespace nuvv {
class IField;
} // namespace nuvv

namespace talk {

// One coded field of a contact: a name, a telephone number, an e-mail address, notes
// or a further code of the engine. Telephone numbers are held as their digits.
class Field : public SharedData
{
    Q_DECLARE_TR_FUNCTIONS(Field)

public:
    // Codes the program reads; the engine defines more.
    enum Code {
        NoCode = 0,
        FirstNameCode = 1,
        LastNameCode = 3,
        DisplayNameCode = 4,
        MobilePhoneCode = 8,
        HomePhoneCode = 13,
        OfficePhoneCode = 14,
        OtherPhoneCode = 15,
        NotesCode = 41,
    };

    // Without an engine field every text is empty and both numbers 0; an engine field
    // without a name gets the label of its code.
    explicit Field(const nuvv::IField* engineField = nullptr);
    // A new field of a code: a new id, the code's type and label, no value.
    explicit Field(int fieldCode);

    QString id() const;
    // An empty id is replaced by a new one.
    void setId(const QString& id);
    QString name() const;
    QString value() const;
    void setValue(const QString& value);
    int fieldType() const;
    void setFieldType(int type);
    int fieldCode() const;
    // The type and the label stay as they are.
    void setFieldCode(int code);

    // Translated label of a code; empty for a code without one.
    static QString codeLabel(int code);
    // The type a new field of the code gets.
    static int codeFieldType(int code);
    static bool isPhoneCode(int code);
    static bool isEmailCode(int code);
    // A contact holds at most one field of a unique code.
    static bool isUniqueCode(int code);
};

} // namespace talk

Q_DECLARE_METATYPE(talk::Field)
