// Template bodies of SectionedTable.h.
#pragma once

#include "base/Log.h"

#include <algorithm>

template <class T>
bool SectionedTable::readRecord(const TableRow& row, const std::vector<TableColumn<T>>& columns, T& record,
                                const std::string& fileName)
{
    using Kind = typename TableColumn<T>::Kind;
    if (row.fields.size() < columns.size())
    {
        logSkippedRow(fileName, row,
                      std::to_string(row.fields.size()) + " of " + std::to_string(columns.size()) + " columns");
        return false;
    }
    const std::string where = fileName + " line " + std::to_string(row.lineNumber);
    for (size_t i = 0; i < columns.size(); ++i)
    {
        const TableColumn<T>& column = columns[i];
        const std::string& field = row.fields[i];
        switch (column.kind)
        {
        case Kind::Text:
            record.*column.text = field;
            break;
        case Kind::Int:
            record.*column.integer = toInt(field, where);
            break;
        case Kind::Float:
            record.*column.real = toFloat(field, where, column.scale);
            break;
        case Kind::FloatPair:
        case Kind::IntPair: {
            std::string first;
            std::string second;
            if (!splitPair(field, first, second))
            {
                logSkippedRow(fileName, row, "column " + std::to_string(i) + " is not a pair a/b");
                return false;
            }
            if (column.kind == Kind::IntPair)
            {
                record.*column.integer = toInt(first, where);
                record.*column.secondInteger = toInt(second, where);
            }
            else
            {
                record.*column.real = toFloat(first, where, column.scale);
                record.*column.secondReal = toFloat(second, where, column.scale);
            }
            break;
        }
        }
    }
    return true;
}

template <class T>
T NamedRecords<T>::lookup(const std::string& name, const char* what, const char* fallbackName) const
{
    if (const T* record = find(name))
    {
        return *record;
    }
    if (fallbackName)
    {
        if (const T* record = find(fallbackName))
        {
            eng::log("%s: no record \"%s\", using \"%s\"", what, name.c_str(), fallbackName);
            return *record;
        }
    }
    if (!m_order.empty())
    {
        eng::log("%s: no record \"%s\", using the first one \"%s\"", what, name.c_str(), m_order.front().c_str());
        return m_records.at(m_order.front());
    }
    eng::log("%s: no record \"%s\" and the table is empty", what, name.c_str());
    return T();
}

template <class T>
SectionedTable::RowReader SectionedTable::intoRecords(NamedRecords<T>& table, const std::vector<TableColumn<T>>& columns,
                                                      const std::string& fileName)
{
    return [&table, &columns, fileName](const TableRow& row) {
        T record;
        if (readRecord(row, columns, record, fileName) && !table.insert(record.name, record))
        {
            eng::log("%s: line %d repeats %s \"%s\", dropped", fileName.c_str(), row.lineNumber, row.section.c_str(),
                     record.name.c_str());
        }
    };
}

template <class Section, class Read>
void SectionedTable::readCheckedRows(const std::vector<std::string>& lines, const std::vector<Section>& sections,
                                     const std::string& source, const char* owner, Read&& read)
{
    std::vector<std::string> markers;
    for (const Section& section : sections)
    {
        markers.push_back(section.name);
    }
    for (const TableRow& row : readRows(lines, markers, false))
    {
        const Section& section = *std::find_if(sections.begin(), sections.end(), [&](const Section& candidate) {
            return row.section == candidate.name;
        });
        const std::string where = source + " line " + std::to_string(row.lineNumber);
        if (row.fields.size() < section.minFields)
        {
            eng::log("%s: %s: %s row has %zu fields, needs %zu; skipped", owner, where.c_str(), row.section.c_str(),
                     row.fields.size(), section.minFields);
            continue;
        }
        read(section, row, where);
    }
}
