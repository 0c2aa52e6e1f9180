// The library's rows as a Qt table: a checkbox per mod, its name, place in the load order, files,
// conflicts and state; the checks are what the user wants, until Apply makes them so.
#pragma once

#include <QAbstractTableModel>
#include <map>
#include <string>
#include <vector>

#include "commands/LibraryRows.h"

namespace qmm {

class LibraryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Installed, Name, Order, Files, Conflicts, State, ColumnCount };
    // What the proxy sorts and filters by.
    static constexpr int kSortRole = Qt::UserRole + 1;
    static constexpr int kFilterRole = Qt::UserRole + 2;
    // The mime type of a drag of rows within the table.
    static inline const QString kRowsMime = QStringLiteral("application/x-qmm-library-row");

    explicit LibraryModel(QObject* parent = nullptr);

    // New rows from the disk. A check the user changed and did not apply yet stays on its mod.
    void SetLibrary(Library library);
    const Library& Rows() const { return m_library; }
    // The conflicts of every row, worked out after the rows (LibraryConflicts); ignored when the
    // rows have changed since.
    void SetConflicts(std::vector<std::vector<std::string>> conflicts);
    const LibraryRow& Row(int row) const { return m_library.rows[std::size_t(row)]; }

    bool Checked(int row) const;
    // Whether any check differs from what is installed.
    bool HasPendingChecks() const;
    // Forgets the checks the user changed: every box shows what is installed.
    void ResetChecks();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    // A drop of an installed row onto another asks for the move; the rows change only once the
    // change is made, from the disk.
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override;

    // The text of a row's state column: every mark it has, comma separated.
    QString StateText(const LibraryRow& row) const;

signals:
    // The mod of name dragged onto the row of onto, both installed with a place in the order.
    void MoveDropped(const std::string& name, const std::string& onto);
    void ChecksChanged();

private:
    int DropTarget(int row, const QModelIndex& parent) const;

    Library m_library;
    // The checks the user set, by folded name, where they differ from what is installed.
    std::map<std::string, bool> m_pending;
};

}  // namespace qmm
