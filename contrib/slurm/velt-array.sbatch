#!/usr/bin/env bash
# One task of the archive's job array: the cards of task $SLURM_ARRAY_TASK_ID
# of RESULTS/cards.tsv. velt-archive submit starts it as
#   sbatch --array=0-N --cpus-per-task=C velt-array.sbatch DRIVER FLAGS... RESULTS
# where DRIVER is velt-archive's path (sbatch runs a copy of this script from
# its spool folder, so the driver cannot be found beside it).
#SBATCH --job-name=velt-card
#SBATCH --cpus-per-task=4
#SBATCH --requeue
set -uo pipefail
driver=${1:?usage: velt-array.sbatch DRIVER FLAGS... RESULTS}
shift
exec "$driver" task "$@" "${SLURM_ARRAY_TASK_ID:?not started as an array task}"
