#pragma once

class QRegularExpression;

// The expressions of the name, nickname and e-mail fields, shared by the whole process.
namespace InputExpressions {

const QRegularExpression& email();
const QRegularExpression& name();
const QRegularExpression& nickName();

} // namespace InputExpressions
