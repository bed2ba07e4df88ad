<?php
// Deletes an empty sub-folder of the current folder; one that is not there
// is what was asked for.
require __DIR__ . '/common.php';
$path = current_folder() . '/' . name_arg('dirname');
if (!file_exists($path) && !is_link($path)) {
    reply(['1']);
}
if (!is_dir($path) || is_link($path) || !@rmdir($path)) {
    fail('Cannot delete the folder');
}
reply(['1']);
