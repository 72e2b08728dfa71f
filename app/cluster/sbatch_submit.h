// Handing a batch script to Slurm's sbatch and reading back the job it made.
#pragma once
#include <string>

// The first executable `name` on PATH, or empty when there is none.
std::string FindOnPath(const std::string& name);

// Runs `sbatch --parsable` (found on PATH, started without a shell) with `script` on its standard
// input and returns the job id it prints. When sbatch fails, throws InputError with what it said.
// With the user's --wait among the script's options, sbatch returns only when the job has ended;
// a job that ended in failure is then an error naming the job.
std::string SubmitBatchScript(const std::string& script);

// The job id in what `sbatch --parsable` prints: "ID" or "ID;CLUSTER" and a line break. Empty when
// the text is not that.
std::string ParseJobId(const std::string& answer);
