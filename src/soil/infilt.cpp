/*
 * Puts an infiltration step in front of the soil model's time step. The base class is set up first
 * from "[soil_model]"; then the class reads its own section and, when switched on, registers an
 * excess grid and a marker grid and opens a zone table. In a step, GreenAmptCell works on each
 * modelled cell with the soil stores as they stand before the soil step. The excess goes to its
 * grid and table, while the rest replaces the water input in place, so the base class step has to
 * follow. The marker grid carries surface saturation from one step to the next.
 */
#include "soil/infilt.h"

#include "parameters/soiltable.h"
#include "soil/greenampt.h"

namespace {

// Works on a copy, so the base class reads "[soil_model]" while the caller's settings keep the
// name of the infiltration section.
SubmodelSettings SoilPart(SubmodelSettings s) {
    s.moduleName = "soil_model";
    return s;
}

}  // namespace

infiltrationsmodellklasse::infiltrationsmodellklasse(int& status, std::ostream& stream,
                                                     const SubmodelSettings& s)
    : bodenmodellklasse(status, stream, SoilPart(s)) {
    // A failed soil set-up keeps its code in status; the infiltration set-up relies on the base's
    // zones and grids and is not tried.
    if (status != 0) return;
    GuardConstructor(status, [&] { ConstructInfiltration(s.moduleName); });
}

infiltrationsmodellklasse::~infiltrationsmodellklasse() {
    // FreeMemory sets both pointers to null after freeing them, so this releases the grids only
    // when FreeMemory has not done so.
    for (float** g : {excess, marker})
        if (g != nullptr) free_matrix(g, 1, nrows, 1, ncols);
}

// Allocates a grid with `inside` in the cells the soil model computes and nodata elsewhere.
// Without a cell layout the whole grid is nodata. The caller has to free it with the same bounds.
float** infiltrationsmodellklasse::ZoneGrid(float inside) {
    float** g = matrix(1, nrows, 1, ncols);
    for (int r = 1; r <= nrows; ++r)
        for (int c = 1; c <= ncols; ++c)
            g[r][c] = !cellZone.empty() && cellZone[Cell(r, c)] != 0 ? inside : nodata_value;
    return g;
}

void infiltrationsmodellklasse::ConstructInfiltration(const std::string& name) {
    if (gridinfo == nullptr) return;
    std::ostream& out = msg();
    // The shortened name serves for messages; the section lookup below uses the full one.
    infiltrationName = name.substr(0, 49);
    ready = 0;
    out << "initialisieren " << infiltrationName << "\n";
    controlStream = CFile::Open(controlFile, "r");
    if (!controlStream) {
        out << "Fehler beim Oeffnen " << controlFile << "\n";
        RaiseError(28);
    }
    FindSection("[" + name + "]", 1);
    std::FILE* f = controlStream;
    std::string rest;
    ReadValue(f, "%d", &ignoranzparameter,
              "ignoranzparameter fuer Infiltrationsmodell, dem Vorfahr vom ", rest);
    // Any value but 0 asks for the infiltration, which needs the soil model.
    if (flowControl == 0 && ignoranzparameter != 0) {
        out << "------------ Fehler in der Steuerdatei! ----------------\n"
            << "Das Infiltrationsmodell kann nur ausgefuehrt werden, wenn\n"
            << "auch das Bodenmodell ausgefuehrt wird. Da hier das Bodenmodell\n"
            << "nicht ausgefuehrt werden soll, kann das Modell nicht ordentlich\n"
            << "abgearbeitet werden. Ende...\n";
        RaiseError(47);
    }
    if (ignoranzparameter != 0) {
        out << "file infilt, compiled at " << __DATE__ << ", " << __TIME__ << "\n";
        float interval = 0;
        ReadValue(f, "%f", &interval, "Intervall fuer ", rest);
        // The soil parameters were converted with the soil model's step; a
        // different interval would leave them in another unit.
        if (interval != timeStep) {
            out << "\n-------- error --------\n\nthe time interval " << interval << " minutes of ["
                << name << "] differs from the time step " << timeStep
                << " minutes of [soil_model]: both must be equal\n\n-------- error --------\n";
            RaiseError(17);
        }
        timeStep = interval;
        // timeStep is in minutes: a step of 60 gives 24 steps per day.
        stepsPerDay = 1440.0f / timeStep;
        ReadValue(f, "%s", &excessFileName, "Name des Infiltrations-Ueberschuss-Grids fuer ", rest);
        ReadValue(f, "%d", &excessWriteCode, "Writegrid INFEX in ", rest);
        ReadTwoValues(f, "%s%d", &excessStatFileName, &excessStatCode,
                      "Name des INFEXstatfiles fuer ", rest);
        ReadValue(f, "%s", &markerFileName, "Name des Saettigungs-Merker-Grids fuer ", rest);
        ReadValue(f, "%d", &markerWriteCode, "Writegrid Satt-Merker in ", rest);
        ReadValue(f, "%f", &macroporeShare, "Durch Makroporen versickernder Anteil P fuer ", rest);
        // This grid belongs to the grid table and is updated in place, so unlike excess and marker
        // it is not freed here.
        fillablePorosity = gridinfo[RequireGrid("fillable_porosity")].data;

        excessPosition = FirstFreeGridPosition(gridinfo);
        if (excessPosition == 0) {
            out << "kein freies Grid mehr, gridmaxanzahl hoeher als " << gridmaxanzahl
                << " setzen!\n";
            RaiseError(12);
        }
        excess = ZoneGrid(0.0f);
        RegisterGrid(excessPosition, excessFileName, excess, nullptr, 0, "infiltration_excess",
                     excessWriteCode);
        // The next position, which is the next free one in a table without
        // gaps; a full table is reported by RegisterGrid.
        markerPosition = excessPosition + 1;
        if (StateReadCode == 1) {
            // The marker is state too: a warm start with the state grids
            // reads it as the run before left it.
            ReadGrid(markerFileName, marker, 1, true, true);
            // Cells the soil model does not compute are set to nodata whatever the file holds,
            // which gives the same layout as a cold start from ZoneGrid.
            for (int r = 1; r <= nrows; ++r)
                for (int c = 1; c <= ncols; ++c)
                    if (cellZone[Cell(r, c)] == 0) marker[r][c] = nodata_value;
        } else {
            marker = ZoneGrid(0.0f);
        }
        RegisterGrid(markerPosition, markerFileName, marker, nullptr, 0, "infiltration_saturation",
                     markerWriteCode);
        RequireVegetationPeriodGrids(excessPosition);
        RequireVegetationPeriodGrids(markerPosition);
        // Shares the grid with the soil model under the base class's pointer; ownership stays
        // here, so FreeMemory has to clear both.
        infiltrationExcess = excess;

        int status = 0;
        excessTable = std::make_unique<zonalstatistic>(
            status, out, relCellArea, nrows, ncols, zoneTable, zoneCount, excessStatCode, 5,
            excessStatFileName, defaultOutputDirectory, outputListCount, outputList.data());
        if (status != 0) RaiseError(status);
        excessTable->WriteHeader("Infiltrationueberschuss in mm je Zone  ", objectName,
                                 statisticDescriptors, statisticDescriptorCount);
    }
    if (!controlStream.Close()) {
        out << "Fehler beim schliessen " << controlFile << "\n";
        RaiseError(11);
    }
    // InfiltrationStep needs the glacier cells to treat them as covered. If the soil set-up left
    // the pointer unset, the grid is looked up here; position 0 means there is none, and then no
    // cell counts as glacier.
    if (iceFirn == nullptr) {
        const int p = FindGrid("ice_firn");
        if (p != 0) iceFirn = gridinfo[p].data;
    }
}

void infiltrationsmodellklasse::RunTimeStep(int64_t hour, int64_t day, int64_t month,
                                            int64_t year) {
    if (gridinfo == nullptr) return;
    currentDate = ModelDate{hour, day, month, year};
    if (ignoranzparameter == 1) {
        PrintProgressLine(infiltrationName, hour, day, month, year);
        // Has to run before the base class step: it reads SD, SUZ and the root zone storage before
        // that step changes them, and lowers waterInput to what is left for the soil.
        InfiltrationStep();
        UpdateOutputGrid(excessPosition);
        UpdateOutputGrid(markerPosition);
    }
    bodenmodellklasse::RunTimeStep(hour, day, month, year);
}

void infiltrationsmodellklasse::InfiltrationStep() {
    float** SD = grids[gSD].data;
    float** SUZ = grids[gSUZ].data;
    const float nd = nodata_value;
    const float P = macroporeShare;
    const int rows = nrows;
    // Each cell works on its own values only; the table is filled after
    // the loop, each zone's cells in row order.
#pragma omp parallel for schedule(runtime)
    for (int r = 1; r <= rows; ++r) {
        const RowRange range = GridRowRange(*this, r);
        for (int c = range.first; c <= range.last; ++c) {
            if (cellZone[Cell(r, c)] == 0) continue;
            const SoilTableEntry* soil = SoilRecordOf(r, c);
            InfiltrationCellInput in;
            in.waterInput = waterInput[r][c];
            in.Ks = conductivity[r][c];
            // A cell without a soil type gets suction and drainable porosity 0. Pore space can
            // then come from the root zone alone, and with suction 0 a saturated surface takes
            // just Ks: for Ks 2, F is 1 + sqrt(1) = 2 mm.
            in.suction = soil != nullptr ? soil->suction : 0.0f;
            in.drainablePorosity = soil != nullptr ? soil->drainablePorosity : 0.0f;
            in.SD = SD[r][c];
            in.SUZ = SUZ[r][c];
            in.nFK = availableMoisture[r][c];
            in.SB = soilStorage[r][c];
            in.rootDepth = RootDepthOf(r, c);
            in.fillablePorosity = fillablePorosity[r][c];
            // The marker is read here and overwritten below, so a step whose input does not exceed
            // Ks resets it to 0 and the next heavy input has a ponding time again.
            in.marker = marker[r][c];
            // Glacier and lake cells take no water into a soil of their own.
            in.covered = (iceFirn != nullptr && iceFirn[r][c] != nd) ||
                         (lakeCodes != nullptr && lakeCodes[r][c] != nd);
            const InfiltrationCellResult res = GreenAmptCell(in, P);
            fillablePorosity[r][c] = res.fillablePorosity;
            excess[r][c] = res.excess;
            waterInput[r][c] = res.waterInput;
            marker[r][c] = res.marker;
        }
    }
    zonalstatistic* table = excessTable.get();
    // The sums have to lie between BeginStep and EndStep, and after the parallel loop, when the
    // excess of all cells is final.
    table->BeginStep();
    SumTableOverZones(*table, excess);
    const ModelDate& d = currentDate;
    table->EndStep(d.year, d.month, d.day, d.hour);
}

void infiltrationsmodellklasse::FlushStatistics() {
    // The table exists only if the infiltration was switched on at set-up, hence the test before
    // the base class flushes its own tables.
    if (ignoranzparameter > 0 && excessTable) excessTable->FlushBuffer();
    bodenmodellklasse::FlushStatistics();
}

void infiltrationsmodellklasse::FreeMemory() {
    if (excessTable) excessTable->FreeMemory();
    excessTable.reset();
    // The grids are freed while nrows and ncols still hold the bounds they were allocated with,
    // ahead of the base class's release.
    for (float** g : {excess, marker})
        if (g != nullptr) free_matrix(g, 1, nrows, 1, ncols);
    excess = marker = nullptr;
    // This pointer aliases the excess grid just freed; left set, it would dangle while the base
    // class releases its own data.
    infiltrationExcess = nullptr;
    if (excessPosition > 0) FreeGrid(excessPosition);
    if (markerPosition > 0) FreeGrid(markerPosition);
    // Position 0 stands for "not registered", so a second call does not free the grid table
    // entries again.
    excessPosition = markerPosition = 0;
    excessStatFileName.clear();
    bodenmodellklasse::FreeMemory();
}
