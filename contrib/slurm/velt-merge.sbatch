#!/usr/bin/env bash
# The archive's final step, after every array task succeeded
# (--dependency=afterok): velt-export merge over the cards' tables and
# velt-export summary over the merged table. velt-archive submit starts it as
#   sbatch --dependency=afterok:ARRAY velt-merge.sbatch DRIVER FLAGS... RESULTS
#SBATCH --job-name=velt-merge
#SBATCH --cpus-per-task=1
set -uo pipefail
driver=${1:?usage: velt-merge.sbatch DRIVER FLAGS... RESULTS}
shift
exec "$driver" merge "$@"
