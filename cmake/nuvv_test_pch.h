// Precompiled header shared by every test unit: the library header, QtTest with its
// widget part, which every suite includes, and the Qt headers that many suites' fixtures
// and widgets include, each parsed by more suites than loading it here costs.
#pragma once
#ifdef __cplusplus
#include "nuvv_pch.h"
#include <QComboBox>
#include <QDialog>
#include <QDnsLookup>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGraphicsWidget>
#include <QLineEdit>
#include <QListView>
#include <QNetworkProxy>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QProxyStyle>
#include <QRandomGenerator>
#include <QReadWriteLock>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#endif
