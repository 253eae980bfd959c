#pragma once
// Stored values the game works in a fixed range of ("VigilLevel" 0..4, "UnlockVigil_Lv" 1..5,
// "Price" 0 or more), brought back into it when a run starts. A hand-edited or foreign file
// with a level of 7 would give an empty level and a cutscene that never ends; a balance of
// -2^31 would be shown and added to.
namespace vigil {

class StoredSettings;

// Each stored value outside its range is set to the nearest end of it, with one error line
// naming the key, the value found and the value now used. Absent keys stay absent.
void BringStoredValuesIntoRange(StoredSettings& settings);

}  // namespace vigil
